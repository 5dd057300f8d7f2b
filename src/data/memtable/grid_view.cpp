/*
 * Copies the rows a dataset currently shows into a web grid as text cells, and keeps one view
 * object per grid run-time name. ShowDataSet first settles which field feeds each column, then
 * builds the rows and the selection from that list. View hands out the object and replaces it when
 * another grid stands behind the name.
 */
#include "data/memtable/grid_view.h"

namespace torvan::data {

// Read once here, because ShowDataSet gives an undesigned grid its columns and a later check would
// take them for designed ones.
GridDataSetView::GridDataSetView(webui::TUniDBGrid& grid)
    : grid_(grid), designed_(!grid.columns().empty()) {}

void GridDataSetView::ShowDataSet(const Dataset* ds) {
  if (!ds) {
    grid_.setRows({});
    grid_.setSelRow(-1);
    return;
  }
  std::vector<int> cols;
  if (designed_) {
    for (const auto& c : grid_.columns()) cols.push_back(ds->fieldIndex(c.field));
  } else {
    std::vector<webui::GridColumn> columns;
    for (std::size_t i = 0; i < ds->fieldCount(); ++i) {
      const FieldDef& f = ds->fields()[i];
      if (!f.visible) continue;
      webui::GridColumn c;
      c.field = f.name;
      c.title = f.displayLabel.empty() ? f.name : f.displayLabel;
      if (f.displayWidth > 0) c.width = f.displayWidth * kGridPixelsPerChar;
      columns.push_back(std::move(c));
      cols.push_back(static_cast<int>(i));
    }
    grid_.setColumns(std::move(columns));
  }
  std::vector<webui::TUniDBGrid::Row> rows;
  rows.reserve(ds->recordCount());
  for (std::size_t r = 0; r < ds->recordCount(); ++r) {
    const Row& src = ds->rowAt(r);
    webui::TUniDBGrid::Row row;
    row.reserve(cols.size());
    for (int c : cols) {
      // A column without a matching field (-1), a row too short and a blob each give an empty
      // cell.
      row.push_back(c >= 0 && static_cast<std::size_t>(c) < src.size() && !src[static_cast<std::size_t>(c)].isBlob()
                        ? src[static_cast<std::size_t>(c)].asText()
                        : std::string());
    }
    rows.push_back(std::move(row));
  }
  grid_.setRows(std::move(rows));
  // recNo counts from 1 and the grid from 0, so record 3 selects row 2.
  grid_.setSelRow(ds->empty() ? -1 : static_cast<int>(ds->recNo()) - 1);
}

MemoryTableView* GridViews::View(std::string_view runtimeName, webui::TUniDBGrid* grid) {
  auto it = views_.find(runtimeName);
  if (!grid) {
    if (it != views_.end()) views_.erase(it);
    return nullptr;
  }
  if (it != views_.end() && &it->second->grid() == grid) return it->second.get();
  auto view = std::make_unique<GridDataSetView>(*grid);
  MemoryTableView* v = view.get();
  views_.insert_or_assign(std::string(runtimeName), std::move(view));
  return v;
}

}  // namespace torvan::data
