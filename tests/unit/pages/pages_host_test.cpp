#include "pages/pages_host.h"

#include <gtest/gtest.h>

#include "logic/script_block.h"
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

// The interpreter gets a slot's script from its page definition (built once); a list that is no
// page's gets a block of its own.
TEST(PagesHostDefaults, ControlScriptsComeFromThePageDefinition) {
  FakeHost host;
  const char* text = "<Control_B>\nExecLogical.SQLString1=One()\n</Control_B>";
  host.Pages().OpenListBox[1].setText(text);
  const auto& list = host.Pages().OpenListBox[1].lines();
  const auto first = host.ControlScript(list, 1, "B");
  EXPECT_EQ(host.ControlScript(list, 1, "B"), first);
  EXPECT_EQ(first->CommandOfLine(1), "One()");
  const util::TextList other(text);
  for (int pageCount : {1, 2, 77}) {
    const auto own = host.ControlScript(other, pageCount, "B");
    EXPECT_NE(own, first) << pageCount;
    EXPECT_EQ(own->CommandOfLine(1), "One()") << pageCount;
  }
}

}  // namespace
}  // namespace torvan::pages::testing
