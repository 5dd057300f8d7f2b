/*
 * Keeps a sheet as a map of its non-empty cells and writes it to a workbook through libxlsxwriter.
 * The cells are keyed row first, which makes the last key give the last row, while the column
 * range needs a pass over the cells and is cached until the next change. Setting an empty text
 * removes the cell, so blank cells do not widen the range.
 */
#include "data/transfer/sheet.h"

#include <xlsxwriter.h>

#include <algorithm>

namespace torvan::transfer {

void Sheet::SetCell(int col, int row, std::string text) {
  rangeKnown_ = false;
  if (text.empty()) {
    cells_.erase({row, col});
  } else {
    cells_[{row, col}] = std::move(text);
  }
}

std::string Sheet::Cell(int col, int row) const {
  auto it = cells_.find({row, col});
  return it == cells_.end() ? std::string() : it->second;
}

void Sheet::KnowRange() const {
  if (rangeKnown_) return;
  // Here -1 stands for no column yet. Cells in columns 3 and 1 move firstCol_ from -1 to 3 to 1,
  // and lastCol_ to 3.
  firstCol_ = lastCol_ = -1;
  for (const auto& [at, text] : cells_) {
    firstCol_ = firstCol_ < 0 ? at.second : std::min(firstCol_, at.second);
    lastCol_ = std::max(lastCol_, at.second);
  }
  rangeKnown_ = true;
}

int Sheet::FirstCol() const {
  KnowRange();
  return firstCol_;
}

int Sheet::LastCol() const {
  KnowRange();
  return lastCol_;
}

int Sheet::LastRow() const { return cells_.empty() ? -1 : cells_.rbegin()->first.first; }

util::Status WriteXlsx(const Sheet& sheet, const std::filesystem::path& path) {
  lxw_workbook* book = workbook_new(path.string().c_str());
  if (book == nullptr) return util::Status::failure("cannot create the workbook " + path.string());
  lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
  lxw_error err = LXW_NO_ERROR;
  // Beyond these a text cell cannot be written; the cell is cut rather than the workbook lost.
  constexpr std::size_t kMaxCellText = 32767;
  const int lastRow = sheet.LastRow(), lastCol = sheet.LastCol();
  for (int row = 0; row <= lastRow && err == LXW_NO_ERROR; ++row) {
    for (int col = 0; col <= lastCol; ++col) {
      std::string text = sheet.Cell(col, row);
      if (text.empty()) continue;
      if (text.size() > kMaxCellText) {
        // A cut must not split a UTF-8 character: if one takes bytes 32766 to 32768, n steps back
        // to 32766 and it is dropped whole.
        std::size_t n = kMaxCellText;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        text.resize(n);
      }
      err = worksheet_write_string(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                   text.c_str(), nullptr);
      if (err != LXW_NO_ERROR) break;
    }
  }
  // Closing writes the file and frees the workbook, so it is needed after a failed cell too; the
  // earlier error is the one reported.
  const lxw_error closed = workbook_close(book);
  if (err == LXW_NO_ERROR) err = closed;
  if (err != LXW_NO_ERROR) {
    return util::Status::failure("cannot write the workbook " + path.string() + ": " +
                                 lxw_strerror(err));
  }
  return util::Status::success();
}

}  // namespace torvan::transfer
