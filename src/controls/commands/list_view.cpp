/*
 * Turns an HTML template and a number of data rows into the rows to append to a list view. One
 * function picks the part of the template for a block, the next cuts it around the cell markers,
 * and the last repeats the cell and asks a callback to put in the data. Nothing is remembered
 * between calls, so the caller supplies the starting number and keeps track of the next one.
 */
#include "controls/commands/list_view.h"

#include "util/items.h"

namespace torvan::controls {

namespace {
constexpr std::string_view kStartCol = "<#StartCol#>";
constexpr std::string_view kEndCol = "<#EndCol#>";
}  // namespace

std::string ListViewBlockTemplate(std::string_view templateText, int blockCount, int block) {
  if (blockCount < 2) return std::string(templateText);
  const std::string open = "<li_" + std::to_string(block) + ">";
  const std::string close = "</li_" + std::to_string(block) + ">";
  // Stays empty when either tag is missing, and the block is then just "<li></li>".
  std::string inner;
  const std::size_t a = templateText.find(open);
  if (a != std::string_view::npos) {
    const std::size_t from = a + open.size();
    const std::size_t b = templateText.find(close, from);
    if (b != std::string_view::npos) inner = std::string(templateText.substr(from, b - from));
  }
  return "<li>" + inner + "</li>";
}

std::optional<ListViewCells> SplitListViewCells(std::string_view blockTemplate, int columns) {
  if (columns < 2) return ListViewCells{{}, std::string(blockTemplate), {}};
  const std::size_t a = blockTemplate.find(kStartCol);
  if (a == std::string_view::npos) return std::nullopt;
  const std::size_t from = a + kStartCol.size();
  const std::size_t b = blockTemplate.find(kEndCol, from);
  if (b == std::string_view::npos) return std::nullopt;
  return ListViewCells{std::string(blockTemplate.substr(0, a)),
                       std::string(blockTemplate.substr(from, b - from)),
                       std::string(blockTemplate.substr(b + kEndCol.size()))};
}

std::vector<std::string> LayoutListViewRows(const ListViewCells& cells, int columns,
                                            std::int64_t base, std::size_t rows,
                                            const CellFiller& fill) {
  // At least one column, since the divisions below need a divisor above zero.
  const std::size_t n = columns < 1 ? 1 : static_cast<std::size_t>(columns);
  auto cellAt = [&](std::size_t dataRow, std::size_t column) {
    // The number goes in before the data, so the word "INDEX" inside a data value is left alone.
    std::string c = util::ReplacedText(
        cells.cell, "INDEX",
        std::to_string(base + static_cast<std::int64_t>(dataRow)) + "_" + std::to_string(column));
    return fill(std::move(c), dataRow);
  };
  std::vector<std::string> out;
  const std::size_t full = rows / n;
  for (std::size_t r = 0; r < full; ++r) {
    std::string html = cells.rowStart;
    for (std::size_t c = 0; c < n; ++c) html += cellAt(r * n + c, c);
    out.push_back(html + cells.rowEnd);
  }
  // Five rows in three columns give one full row and a rest of 2: two filled cells and one empty
  // one. With base 10 the last filled cell is numbered "14_1".
  if (const std::size_t rest = rows % n; rest > 0) {
    std::string html = cells.rowStart;
    for (std::size_t c = 0; c < rest; ++c) html += cellAt(full * n + c, c);
    for (std::size_t c = rest; c < n; ++c) html += "<td></td>";
    out.push_back(html + cells.rowEnd);
  }
  return out;
}

}  // namespace torvan::controls
