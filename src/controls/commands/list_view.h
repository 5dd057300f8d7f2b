#pragma once
// The arithmetic of list-view insertion: block templates, the split of a template into row start,
// cell and row end, and the numbering of cells laid out N per row.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvan::controls {

// Block i (from 1) of B: the whole template when B < 2, else "<li>" + the text between
// "<li_" + i + ">" and "</li_" + i + ">" + "</li>".
std::string ListViewBlockTemplate(std::string_view templateText, int blockCount, int block);

struct ListViewCells {
  std::string rowStart;
  std::string cell;
  std::string rowEnd;
};

// For N >= 2 the text before "<#StartCol#>", between it and the following "<#EndCol#>", and after
// that; nullopt when a marker is missing. For N < 2 the whole block is the cell.
std::optional<ListViewCells> SplitListViewCells(std::string_view blockTemplate, int columns);

// Fills the cell template from data row `row` (0-based).
using CellFiller = std::function<std::string(std::string cell, std::size_t row)>;

// The HTML of each row to append for R data rows, N per row, numbered from base X: every "INDEX"
// of a cell becomes (X + data row) + "_" + column; a last, partial row is padded with one
// "<td></td>" per missing cell.
std::vector<std::string> LayoutListViewRows(const ListViewCells& cells, int columns,
                                            std::int64_t base, std::size_t rows,
                                            const CellFiller& fill);

}  // namespace torvan::controls
