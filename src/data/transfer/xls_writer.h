#pragma once
// The 97-2003 workbook (".xls"): one sheet of text cells as BIFF8 records (shared strings, one
// LABELSST per cell) in the "Workbook" stream of a compound file. No Debian library writes this
// format, so this small writer does; it writes what readers need and nothing else (no formats,
// no formulas).

#include <filesystem>
#include <string>

#include "data/transfer/sheet.h"
#include "util/result.h"

namespace torvan::transfer {

// The format's limits.
inline constexpr int kXlsMaxRows = 65536;
inline constexpr int kXlsMaxCols = 256;

// The bytes of the "Workbook" stream for the sheet; fails beyond the format's limits.
util::Result<std::string> XlsWorkbookStream(const Sheet& sheet);

// A compound file holding one stream named "Workbook" (the stream is padded to 4,096 bytes so that
// it lies in regular sectors).
util::Result<std::string> CompoundFile(std::string workbook);

// Writes the sheet as a new 97-2003 workbook at `path`, replacing a file there.
util::Status WriteXls(const Sheet& sheet, const std::filesystem::path& path);

}  // namespace torvan::transfer
