#pragma once
// Grids and their data sources. A data grid shows the dataset of the data source it is bound to:
// its own dataset from the session module (page property "ClientDataSet" = "3"), or a data source
// a command bound it to. The main page object owns one GridDataSources per session and answers
// PagesHost::GridDataSource and BindNewGridDataSet from it; the data commands and record forms
// ask the page host.
//
// The grid control keeps its rows as texts for the browser; the dataset keeps the values and the
// cursor. The browser reports the selected row, so readers of "the grid's current record" first
// move the cursor there (SyncCursorFromGrid), and writers show the dataset again afterwards.

#include <unordered_map>

#include "data/data_module.h"
#include "data/dataset.h"

namespace torvan::pages {
class FactoryRegistry;
class PagesHost;
}  // namespace torvan::pages

namespace torvan::webui {
class Control;
class TUniDBGrid;
}  // namespace torvan::webui

namespace torvan::datacmds {

// The bindings of one session.
class GridDataSources {
 public:
  explicit GridDataSources(data::DataModule& dataModule) : data_(dataModule) {}
  GridDataSources(const GridDataSources&) = delete;
  GridDataSources& operator=(const GridDataSources&) = delete;

  data::DataSource* Find(const webui::Control& grid) const;
  // Create_MyClientDataSet for the grid, unless it is bound already.
  data::DataSource* BindNew(webui::Control& grid);
  // Binds to a data source the caller owns (a memory table's); null unbinds.
  void Bind(webui::Control& grid, data::DataSource* source);
  // Before a grid is destroyed: frees its own dataset (named "MyFreeClientDataSet_...") through
  // the session module and forgets the binding; a foreign data source is left alone.
  void Release(webui::Control& grid);

 private:
  data::DataModule& data_;
  std::unordered_map<const webui::Control*, data::DataSource*> bound_;
};

// The dataset a grid shows, or null.
data::Dataset* GridDataSet(pages::PagesHost& host, webui::Control& grid);

// Shows the dataset's rows in the grid: designed columns stay and are filled by field name, a grid
// without columns shows every visible field; binary fields show empty; the selection follows the
// dataset's cursor.
void ShowDataSetInGrid(webui::TUniDBGrid& grid, const data::Dataset* dataSet);

// Moves the dataset's cursor to the row the browser has selected (when one is).
void SyncCursorFromGrid(const webui::TUniDBGrid& grid, data::Dataset& dataSet);

// Registers the kind-11 factory: the grid of the controls layer, bound to its own dataset when
// its "ClientDataSet" is "3" and the host binds grids.
void RegisterGridFactory(pages::FactoryRegistry& registry);

}  // namespace torvan::datacmds
