#pragma once
// Reads the first sheet of a 2007 workbook (".xlsx") into a Sheet: shared strings (rich runs
// joined), inline strings, and every other cell as the text the file stores (numbers as written).

#include <filesystem>

#include "data/transfer/sheet.h"
#include "util/result.h"

namespace torvan::transfer {

// A part of the package larger than this is refused rather than inflated.
inline constexpr std::size_t kMaxWorkbookPart = 64u << 20;

util::Result<Sheet> ReadXlsx(const std::filesystem::path& path);

// "B12" -> column 1, row 11; false for a reference that is not one.
bool ParseCellRef(std::string_view ref, int& col, int& row);

}  // namespace torvan::transfer
