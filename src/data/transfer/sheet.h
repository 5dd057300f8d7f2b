#pragma once
// The first sheet of a workbook as texts: what the export writes and the import reads. Cells are
// addressed by 0-based column and row; the used range is what holds a non-empty cell.

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "util/result.h"

namespace torvan::transfer {

class Sheet {
 public:
  void Clear() {
    cells_.clear();
    rangeKnown_ = false;
  }
  void SetCell(int col, int row, std::string text);
  // Empty text for a cell that holds nothing.
  std::string Cell(int col, int row) const;
  bool Empty() const { return cells_.empty(); }
  // The used range; -1 each on an empty sheet.
  int FirstCol() const;
  int LastCol() const;
  int LastRow() const;

 private:
  void KnowRange() const;
  std::map<std::pair<int, int>, std::string> cells_;  // (row, col) -> text
  // The used columns, found again after a change (the import asks for every row).
  mutable bool rangeKnown_ = false;
  mutable int firstCol_ = -1, lastCol_ = -1;
};

// Writes the sheet as a new 2007 workbook (".xlsx") at `path`, replacing a file there; every cell
// is a text cell.
util::Status WriteXlsx(const Sheet& sheet, const std::filesystem::path& path);

}  // namespace torvan::transfer
