// Grid bindings: own datasets are freed with their grid, foreign data sources are left alone;
// the rows of a dataset appear in the grid with the selection at the cursor.

#include "data/commands/grid_data.h"

#include <gtest/gtest.h>

#include "webui/controls.h"
#include "webui/test_env.h"
#include "webui/window.h"

namespace torvan::datacmds {
namespace {

TEST(GridDataSources, OwnDataSetsAreFreedForeignOnesKept) {
  webui::TestEnv env;
  data::SessionIdentity id;
  data::DataModule dm(id);
  GridDataSources grids(dm);
  auto& a = env.mainWindow().create<webui::TUniDBGrid>();
  auto& b = env.mainWindow().create<webui::TUniDBGrid>();
  data::DataSource* own = grids.BindNew(a);
  EXPECT_EQ(grids.BindNew(a), own);
  EXPECT_EQ(own->dataSet->name(), "MyFreeClientDataSet_1");
  data::Dataset foreign("Memory");
  data::DataSource shared{"Shared", &foreign};
  grids.Bind(b, &shared);
  EXPECT_EQ(dm.liveDataSetCount(), 1u);
  grids.Release(b);
  EXPECT_EQ(grids.Find(b), nullptr);
  EXPECT_EQ(dm.liveDataSetCount(), 1u);
  grids.Release(a);
  EXPECT_EQ(grids.Find(a), nullptr);
  EXPECT_EQ(dm.liveDataSetCount(), 0u);
}

TEST(GridDataSources, RowsFollowTheDataSetAndTheBrowserSelectionMovesTheCursor) {
  webui::TestEnv env;
  auto& grid = env.mainWindow().create<webui::TUniDBGrid>();
  data::Dataset ds;
  ds.defineFields({{"A"}, {"Pic", data::FieldType::Blob}});
  ds.appendRow({data::CellValue::text("x"), data::CellValue::blob("\x01\x02")});
  ds.appendRow({data::CellValue::text("y"), data::CellValue::blob("\x03")});
  ShowDataSetInGrid(grid, &ds);
  ASSERT_EQ(grid.rows().size(), 2u);
  EXPECT_EQ(grid.rows()[0], (std::vector<std::string>{"x", ""}));
  EXPECT_EQ(grid.selRow(), 1);
  grid.setSelRow(0);
  SyncCursorFromGrid(grid, ds);
  EXPECT_EQ(ds.text("A"), "x");
  grid.setSelRow(7);  // out of range: the cursor stays
  SyncCursorFromGrid(grid, ds);
  EXPECT_EQ(ds.recNo(), 1u);
}

}  // namespace
}  // namespace torvan::datacmds
