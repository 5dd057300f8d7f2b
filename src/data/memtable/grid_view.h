#pragma once
// The grid side of memory-table binding: a MemoryTableView that shows a dataset in a web UI grid.
// Designed columns (set when the page was built) stay and are filled by their field names;
// a grid without designed columns shows every visible field with its display label and width.

#include "data/memtable/memory_table.h"
#include "webui/controls.h"

namespace torvan::data {

// Pixels per character of a field's display width.
inline constexpr int kGridPixelsPerChar = 8;

class GridDataSetView : public MemoryTableView {
 public:
  explicit GridDataSetView(webui::TUniDBGrid& grid);
  void ShowDataSet(const Dataset* dataSet) override;
  webui::TUniDBGrid& grid() { return grid_; }

 private:
  webui::TUniDBGrid& grid_;
  bool designed_;
};

}  // namespace torvan::data
