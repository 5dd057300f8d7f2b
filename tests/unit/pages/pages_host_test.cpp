#include "pages/pages_host.h"

#include <gtest/gtest.h>

#include "unit/pages/pages_fixture.h"
#include "webui/controls.h"
#include "webui/event.h"

namespace torvan::pages::testing {
namespace {

// The services of the layers above answer "not there" on a host that has only pages, and the
// two interfaces of one session reach each other.
TEST(PagesHostDefaults, UpperServicesAreAbsentAndBothSidesMeet) {
  FakeHost host;
  auto& grid = host.env.mainWindow().create<webui::TUniDBGrid>();
  EXPECT_EQ(host.GridDataSource(grid), nullptr);
  EXPECT_EQ(host.BindNewGridDataSet(grid), nullptr);
  webui::EventArgs click{host.env.session(), host.env.mainWindow(), &grid, "click", {}};
  host.GridCellClick(grid, click);
  EXPECT_TRUE(host.alerts.empty());
  EXPECT_EQ(host.ExpandCodeTemplate("S1^Dyyyy"), "S1^Dyyyy");
  EXPECT_EQ(host.MemoryTableDataSet("SysMemoryTable"), nullptr);

  EXPECT_EQ(host.Logic().PagesSide(), &host);
  EXPECT_EQ(&host.PagesSide()->Logic(), static_cast<logic::Host*>(&host));
}

}  // namespace
}  // namespace torvan::pages::testing
