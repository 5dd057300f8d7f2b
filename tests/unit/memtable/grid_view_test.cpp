/*
 * Checks how a data set gets into a web grid. A view belongs to one grid and turns fields into
 * columns and records into rows, while a registry keeps one view for each grid name. The test
 * environment comes first in each test because the grids are created inside its main window.
 */
#include "data/memtable/grid_view.h"

#include <gtest/gtest.h>

#include "webui/test_env.h"
#include "webui/window.h"

namespace torvan::data {
namespace {

TEST(GridDataSetView, ShowsVisibleFieldsWithLabelsWidthsAndTheCurrentRow) {
  webui::TestEnv env;
  auto& grid = env.mainWindow().create<webui::TUniDBGrid>();
  MemoryTableList tables;
  ASSERT_TRUE(tables.CreateMemoryTable("T", "BH:10,MC:20:1:30:Name,BZ:20:0", "BH"));
  // The index on BH puts row 1 before row 2, whatever the order of insertion. BZ has visibility 0,
  // so its "hidden" values must not reach the grid.
  tables.InsertMemoryTable("T", "BH,MC,BZ", "2,b,hidden");
  tables.InsertMemoryTable("T", "BH,MC,BZ", "1,a,hidden");
  GridDataSetView view(grid);
  view.ShowDataSet(tables.ReturnClientDataSet("T"));
  ASSERT_EQ(grid.columns().size(), 2u);
  EXPECT_EQ(grid.columns()[0].title, "BH");
  // The 10 in "BH:10" is the field size, not a width, so BH gets the default display width. MC
  // gives 30 itself.
  EXPECT_EQ(grid.columns()[0].width, kDefaultDisplayWidth * kGridPixelsPerChar);
  EXPECT_EQ(grid.columns()[1].title, "Name");
  EXPECT_EQ(grid.columns()[1].width, 30 * kGridPixelsPerChar);
  EXPECT_EQ(grid.rows(), (std::vector<webui::TUniDBGrid::Row>{{"1", "a"}, {"2", "b"}}));
  EXPECT_EQ(grid.selRow(), 0);
  view.ShowDataSet(nullptr);
  EXPECT_TRUE(grid.rows().empty());
}

TEST(GridDataSetView, DesignedColumnsStayAndAreFilledByFieldName) {
  webui::TestEnv env;
  auto& grid = env.mainWindow().create<webui::TUniDBGrid>();
  webui::GridColumn c1, c2;
  // Written in lower case to show that columns find their field without regard to case. The second
  // column names no field and gets empty cells; BH has no column and is not shown.
  c1.field = "mc";
  c1.title = "Designed";
  c2.field = "Missing";
  grid.setColumns({c1, c2});
  MemoryTableList tables;
  ASSERT_TRUE(tables.CreateMemoryTable("T", "BH,MC", ""));
  tables.InsertMemoryTable("T", "BH,MC", "1,a");
  GridDataSetView view(grid);
  view.ShowDataSet(tables.ReturnClientDataSet("T"));
  EXPECT_EQ(grid.columns()[0].title, "Designed");
  EXPECT_EQ(grid.rows(), (std::vector<webui::TUniDBGrid::Row>{{"a", ""}}));
}

}  // namespace
}  // namespace torvan::data

namespace torvan::data {
namespace {

TEST(GridViews, OneViewPerGridUntilTheGridGoes) {
  webui::TestEnv env;
  auto& g1 = env.mainWindow().create<webui::TUniDBGrid>();
  auto& g2 = env.mainWindow().create<webui::TUniDBGrid>();
  GridViews views;
  MemoryTableView* v1 = views.View("Grid1_1", &g1);
  ASSERT_NE(v1, nullptr);
  // The same name with the same grid returns the existing view.
  EXPECT_EQ(views.View("Grid1_1", &g1), v1);
  EXPECT_NE(views.View("Grid2_1", &g2), v1);
  EXPECT_EQ(views.size(), 2u);
  // A null grid means the control is gone: its view is dropped and the count falls from 2 to 1.
  EXPECT_EQ(views.View("Grid1_1", nullptr), nullptr);
  EXPECT_EQ(views.size(), 1u);
  // A grid built again under the same name gets its own view.
  MemoryTableView* again = views.View("Grid2_1", &g1);
  // Grid2_1 belonged to g2 before, so returning the old view would fill the wrong grid.
  EXPECT_EQ(&static_cast<GridDataSetView*>(again)->grid(), &g1);
}

}  // namespace
}  // namespace torvan::data
