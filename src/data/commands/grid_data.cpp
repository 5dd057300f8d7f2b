/*
 * Keeps track of which data source each grid shows and moves rows and the cursor between dataset
 * and grid. Bindings are keyed by the grid's address, so Release has to run before a grid is
 * destroyed, or a later grid at the same address would inherit its source. Datasets whose name
 * carries the own-dataset prefix are freed here when their binding ends; other sources stay with
 * their owners.
 */
#include "data/commands/grid_data.h"

#include "controls/factories.h"
#include "data/memtable/grid_view.h"
#include "pages/page_definition.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "webui/controls.h"

namespace torvan::datacmds {

namespace {
constexpr std::string_view kOwnDataSetPrefix = "MyFreeClientDataSet_";
}  // namespace

data::DataSource* GridDataSources::Find(const webui::Control& grid) const {
  auto it = bound_.find(&grid);
  return it == bound_.end() ? nullptr : it->second;
}

data::DataSource* GridDataSources::BindNew(webui::Control& grid) {
  if (data::DataSource* s = Find(grid)) return s;
  data::DataSource* s = data_.Create_MyClientDataSet();
  bound_[&grid] = s;
  return s;
}

void GridDataSources::Bind(webui::Control& grid, data::DataSource* source) {
  data::DataSource* old = Find(grid);
  // Binding the same source again must not free it, hence the comparison with the old one.
  if (old != nullptr && old != source && old->dataSet != nullptr &&
      old->dataSet->name().starts_with(kOwnDataSetPrefix)) {
    data_.Free_MyClientDataSet(old);
  }
  if (source == nullptr) {
    bound_.erase(&grid);
  } else {
    bound_[&grid] = source;
  }
}

void GridDataSources::Release(webui::Control& grid) {
  auto it = bound_.find(&grid);
  if (it == bound_.end()) return;
  data::DataSource* s = it->second;
  // The entry goes first, so the map does not hold a source that has been freed.
  bound_.erase(it);
  if (s->dataSet != nullptr && s->dataSet->name().starts_with(kOwnDataSetPrefix)) {
    data_.Free_MyClientDataSet(s);
  }
}

data::Dataset* GridDataSet(pages::PagesHost& host, webui::Control& grid) {
  data::DataSource* s = host.GridDataSource(grid);
  return s == nullptr ? nullptr : s->dataSet;
}

void ShowDataSetInGrid(webui::TUniDBGrid& grid, const data::Dataset* ds) {
  data::GridDataSetView(grid).ShowDataSet(ds);
}

void SyncCursorFromGrid(const webui::TUniDBGrid& grid, data::Dataset& ds) {
  const int sel = grid.selRow();
  // The grid counts rows from 0 and the dataset from 1, so selected row 2 is record 3. With no
  // selection, or one beyond the rows, the cursor stays where it was.
  if (sel >= 0 && static_cast<std::size_t>(sel) < ds.recordCount()) {
    ds.setRecNo(static_cast<std::size_t>(sel) + 1);
  }
}

void RegisterGridFactory(pages::FactoryRegistry& registry) {
  registry.add(pages::Kind::Grid, [](pages::FactoryArgs& a) -> webui::Control* {
    webui::Control* grid = controls::Create_DbGrid(a);
    if (grid != nullptr && pages::PropertyValue(a.properties, "ClientDataSet") == "3") {
      a.ctx.host.BindNewGridDataSet(*grid);
    }
    return grid;
  });
}

}  // namespace torvan::datacmds
