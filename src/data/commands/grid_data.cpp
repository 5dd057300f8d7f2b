#include "data/commands/grid_data.h"

#include "controls/factories.h"
#include "pages/page_definition.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "webui/controls.h"

#ifdef TORVAN_HAVE_MEMTABLE
#include "data/memtable/grid_view.h"
#endif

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
  bound_.erase(it);
  if (s->dataSet != nullptr && s->dataSet->name().starts_with(kOwnDataSetPrefix)) {
    data_.Free_MyClientDataSet(s);
  }
}

data::Dataset* GridDataSet(logic::Host& host, webui::Control& grid) {
  GridDataHost* g = GridDataOf(host);
  if (g == nullptr) return nullptr;
  data::DataSource* s = g->GridDataSource(grid);
  return s == nullptr ? nullptr : s->dataSet;
}

void ShowDataSetInGrid(webui::TUniDBGrid& grid, const data::Dataset* ds) {
#ifdef TORVAN_HAVE_MEMTABLE
  data::GridDataSetView(grid).ShowDataSet(ds);
#else
  if (ds == nullptr) {
    grid.setRows({});
    grid.setSelRow(-1);
    return;
  }
  std::vector<int> cols;
  if (grid.columns().empty()) {
    std::vector<webui::GridColumn> columns;
    for (std::size_t i = 0; i < ds->fieldCount(); ++i) {
      const data::FieldDef& f = ds->fields()[i];
      if (!f.visible) continue;
      webui::GridColumn c;
      c.field = f.name;
      c.title = f.displayLabel.empty() ? f.name : f.displayLabel;
      columns.push_back(std::move(c));
      cols.push_back(static_cast<int>(i));
    }
    grid.setColumns(std::move(columns));
  } else {
    for (const auto& c : grid.columns()) cols.push_back(ds->fieldIndex(c.field));
  }
  std::vector<webui::TUniDBGrid::Row> rows;
  for (std::size_t r = 0; r < ds->recordCount(); ++r) {
    const data::Row& src = ds->rowAt(r);
    webui::TUniDBGrid::Row row;
    for (int c : cols) {
      const bool ok = c >= 0 && static_cast<std::size_t>(c) < src.size() &&
                      !src[static_cast<std::size_t>(c)].isBlob();
      row.push_back(ok ? src[static_cast<std::size_t>(c)].asText() : std::string());
    }
    rows.push_back(std::move(row));
  }
  grid.setRows(std::move(rows));
  grid.setSelRow(ds->empty() ? -1 : static_cast<int>(ds->recNo()) - 1);
#endif
}

void SyncCursorFromGrid(const webui::TUniDBGrid& grid, data::Dataset& ds) {
  const int sel = grid.selRow();
  if (sel >= 0 && static_cast<std::size_t>(sel) < ds.recordCount()) {
    ds.setRecNo(static_cast<std::size_t>(sel) + 1);
  }
}

void RegisterGridFactory(pages::FactoryRegistry& registry) {
  registry.add(pages::Kind::Grid, [](pages::FactoryArgs& a) -> webui::Control* {
    webui::Control* grid = controls::Create_DbGrid(a);
    if (grid != nullptr && pages::PropertyValue(a.properties, "ClientDataSet") == "3") {
      if (GridDataHost* g = GridDataOf(a.ctx.host.Logic())) g->BindNewGridDataSet(*grid);
    }
    return grid;
  });
}

}  // namespace torvan::datacmds
