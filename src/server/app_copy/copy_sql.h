#pragma once
// The texts an application copy sends to the target database: copied values made safe to stand
// between single quotes, and the statement that re-creates a table from its stored definition.

#include <string>
#include <string_view>

#include "util/result.h"

namespace torvan::server {

// A copied text ready to stand between single quotes of a record-operation text: every "<p>"
// becomes "<P>" (so it cannot end a field of the record text) and every single quote is doubled
// (so a lone quote becomes two and a pair four).
std::string DoubleCopyQuotes(std::string_view text);

// A key value (page name, table name, settings kind, file name) between single quotes: its
// quotes doubled, nothing else changed, so the target record keeps the source's key.
std::string QuotedKey(std::string_view key);

// A table or field name that may stand in a statement as it is: letters (any non-ASCII letter
// included), digits and "_", not starting with a digit, at most 128 bytes.
bool IsSqlIdentifier(std::string_view name);

// "CREATE TABLE " + name + "(" with the identity column TORVANBH and the date column TORVANRQ in
// front of the fields of `definition` (one line per field: name--type--default), one line per
// column. Refused with the reason for a name or type that is not plain, or a default that would
// be more than a value or getdate().
util::Result<std::string> BuildCreateTable(std::string_view name, std::string_view definition);

}  // namespace torvan::server
