#pragma once
// The pure parts of the data-file import: the lines of an uploaded text file, the names of a
// field list, and the values part of an insert, where every value from the file is a quoted SQL
// literal (or a checked number, or null), so that no cell can change the statement.

#include <string>
#include <string_view>
#include <vector>

#include "util/text_list.h"

namespace torvan::transfer {

// The lines of a text file: a byte-order mark selects UTF-8 or UTF-16 (either order), otherwise
// the server's code page. Lines end at CR LF, LF or CR; a final line end adds no empty line.
std::vector<std::string> DecodeTextLines(std::string_view bytes);

// The names of a "," list up to the first empty one.
std::vector<std::string> FieldNames(std::string_view list);

// The first name of `names` that is not a field of `table` in `fieldList` (lines table "." field
// "=" kind), or null when all are.
const std::string* FirstUnknownField(const std::vector<std::string>& names,
                                     const util::TextList& fieldList, std::string_view table);

// The values part of one row's insert: the n-th value for the n-th name (values beyond the names
// are dropped, missing ones are empty). A number field (kind 0) takes an empty value as null and
// a number bare; everything else is quoted with its single quotes doubled.
std::string RowValuesText(const std::vector<std::string>& values,
                          const std::vector<std::string>& names, const util::TextList& fieldList,
                          std::string_view table);

}  // namespace torvan::transfer
