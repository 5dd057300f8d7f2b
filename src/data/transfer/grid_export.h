#pragma once
// Export of a grid's rows: a CSV text file or a 2007 workbook in the application's TEMP folder,
// sent to the browser as a download. The system column "TORVANBH" is never exported.

#include <filesystem>
#include <string>
#include <string_view>

#include "logic/run.h"
#include "util/result.h"

namespace torvan::data {
class Dataset;
}  // namespace torvan::data

namespace torvan::transfer {

inline constexpr std::string_view kHiddenColumn = "TORVANBH";
inline constexpr std::string_view kNoGrid = "没有找到指定的数据网格";

// The CSV text of the dataset (UTF-8; the caller converts): a line of field names, then one line
// per record, every field in double quotes with quotes inside it doubled, CR LF line ends.
std::string GridCsvText(const data::Dataset& ds);

// Writes every record of the dataset to `path` as "CSV" (in the server's code page), "2007"
// (xlsx) or, for every other version, a 97-2003 workbook (xls). In a workbook row 0 holds the field
// names and row r record r, a field's column is its position in the dataset, so the hidden column
// stays empty. The cursor ends after the last record.
util::Status WriteGridFile(data::Dataset& ds, std::string_view version,
                           const std::filesystem::path& path);

// The extension of an export version (".xlsx" for "2007", ".csv" for "CSV", ".xls" otherwise).
std::string_view ExportExtension(std::string_view version);

// Command: DbGridToExcel(grid;fileName;format)
// Arguments: grid - the data grid (substituted); fileName - download name without extension
//   (substituted; empty: DbGridData); format - "2007" (default, xlsx), "97-2003" (xls) or "CSV"
// Effect: writes the grid's rows (without the system column TORVANBH) to a file in TEMP and sends
//   it to the browser under fileName + ".xlsx", ".xls" or ".csv" (any other format is written as
//   an xls file and not sent); fails with "没有找到指定的数据网格" when the grid does not exist or
//   is no data grid.
void Cmd_DbGridToExcel(logic::Run& run, std::string_view text);

}  // namespace torvan::transfer
