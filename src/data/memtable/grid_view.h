#pragma once
// The grid side of memory-table binding: a MemoryTableView that shows a dataset in a web UI grid.
// Designed columns (set when the page was built) stay and are filled by their field names;
// a grid without designed columns shows every visible field with its display label and width.

#include <map>
#include <memory>
#include <string>
#include <string_view>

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

// The views of one session's grids, kept by the grid's run-time name, for the host's
// GridViewResolver: it looks the grid up and passes it here (null when there is none). A grid
// that was built again under the same name gets a fresh view.
class GridViews {
 public:
  MemoryTableView* View(std::string_view runtimeName, webui::TUniDBGrid* grid);
  std::size_t size() const { return views_.size(); }

 private:
  std::map<std::string, std::unique_ptr<GridDataSetView>, std::less<>> views_;
};

}  // namespace torvan::data
