/*
 * Checks what happens when a list box is clicked or one of its handlers runs: the selection goes
 * to the share list, columns of the selected line go to other controls, and failures turn into
 * alerts. Items are set after the build, and the handler tests also select a line, because the
 * handlers work on the current selection.
 */
#include "controls/events.h"

#include <gtest/gtest.h>

#include "controls/values.h"
#include "unit/controls/fixture.h"

namespace torvan::controls {
namespace {
using testing::PageFixture;
using testing::PageText;
using testing::Start;

class Events : public ::testing::Test, public PageFixture {};

TEST_F(Events, ListBoxSelectionGoesToTheShareList) {
  ASSERT_TRUE(build(PageText({{"L", Start({{3, "12"}}), {"ExecLogical.SQLString1=X()"}}})));
  auto& list = as<webui::TUniListBox>("L");
  list.setItems({"a", "b"});
  // The browser reports a zero-based index, while VYX_LBCI is one-based: itemIndex 1 is stored as
  // 2.
  env.event(list, "click", {}, {{list.jsId(), {{"itemIndex", 1}}}});
  EXPECT_EQ(host.logic.state.ShareValueData.value("VYX_LBCI"), "2");
  EXPECT_EQ(host.logic.state.ShareValueData.value("VYX_LBCS"), "b");
  EXPECT_EQ(host.logic.state.ShareValue(2), "L");
}

TEST_F(Events, ListBoxColumnsGoToTheirControls) {
  ASSERT_TRUE(build(PageText({
      {"L", Start({{3, "12"}}), {"Compenontname=E1,E2", "Col=2,1", "Ch=|"}},
      {"E1", Start({{3, "1"}})},
      {"E2", Start({{3, "1"}})},
  })));
  auto& list = as<webui::TUniListBox>("L");
  list.setItems({"a|b"});
  list.setItemIndex(0);
  RunHandler(host, list, Handler::MyListBoxColDataToCompenont);
  // Compenontname and Col are matched by position: E1 takes column 2 of a|b, which is b, and E2
  // takes column 1.
  EXPECT_EQ(ReturnCreateControlValue(host, "E1", kPage), "b");
  EXPECT_EQ(ReturnCreateControlValue(host, "E2", kPage), "a");
}

// The bad column number x belongs to E2, so E2 stays empty and the error also keeps the list box's
// own logic from starting.
TEST_F(Events, NonIntegerColumnFailsBeforeTheListBoxLogic) {
  ASSERT_TRUE(build(PageText({
      {"L", Start({{3, "12"}}), {"Compenontname=E1,E2", "Col=1,x", "ExecLogical.SQLString1=X()"}},
      {"E1", Start({{3, "1"}})},
      {"E2", Start({{3, "1"}})},
  })));
  auto& list = as<webui::TUniListBox>("L");
  list.setItems({"a,b"});
  list.setItemIndex(0);
  RunHandler(host, list, Handler::MyListBoxColDataToCompenont);
  ASSERT_EQ(host.logic.alerts.size(), 1u);
  EXPECT_NE(host.logic.alerts[0].find("'x' is not a valid integer value"), std::string::npos);
  EXPECT_EQ(ReturnCreateControlValue(host, "E2", kPage), "");
  EXPECT_NE(host.logic.state.ShareValue(2), "L");  // the list box's logic did not run
}

TEST_F(Events, HandlerErrorsBecomeAlerts) {
  ASSERT_TRUE(build(PageText({
      {"L", Start({{3, "12"}}), {"Compenontname=E1", "Col=1"}},
      {"E1", Start({{3, "1"}})},
  })));
  auto& list = as<webui::TUniListBox>("L");
  list.setItems({"a"});
  list.setItemIndex(0);
  find("E1")->setTag(15);  // an edit posing as a progress bar cannot take the value
  RunHandler(host, list, Handler::MyListBoxColDataToCompenont);
  ASSERT_FALSE(host.logic.alerts.empty());
  EXPECT_NE(host.logic.alerts[0].find("does not fit kind 15"), std::string::npos);
}

}  // namespace
}  // namespace torvan::controls
