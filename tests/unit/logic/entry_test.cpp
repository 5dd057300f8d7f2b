/*
 * Tests how a click on a runtime control finds and runs its script. GetDesignControlName splits
 * the runtime name into design name and page; the click entry points use a fake host to run the
 * script, show failures as alerts and carry out the control's Exec action.
 */
#include "logic/entry.h"

#include <gtest/gtest.h>

#include "logic_fixture.h"

namespace torvan::logic::testing {
namespace {

struct NameCase {
  const char* runtime;
  const char* design;
  int page;
};

class DesignName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DesignName, Splits) {
  // Both outputs start with marker values, so a case that expects page 7 proves the page was left
  // untouched.
  std::string design = "unchanged";
  int page = 7;
  GetDesignControlName(GetParam().runtime, design, page);
  EXPECT_EQ(design, GetParam().design);
  EXPECT_EQ(page, GetParam().page);
}

// The split is at the last underscore. A suffix that is no number gives page -1, as in "Edit1_x",
// and a plain number such as "12" is a page without a name.
INSTANTIATE_TEST_SUITE_P(Cases, DesignName,
                         ::testing::Values(NameCase{"Edit1_VYXRTC3_2", "Edit1_VYXRTC3", 2},
                                           NameCase{"Edit1_x", "Edit1", -1}, NameCase{"Edit1", "", -1},
                                           NameCase{"12", "", 12}, NameCase{"VYXabsTitle", "VYXabsTitle", 7},
                                           NameCase{"ShareValue[2]", "ShareValue[2]", 7}));

TEST(ClickEntry, CopiesRunTheScriptOfTheirSource) {
  FakeHost h;
  h.SetScript("Item", Numbered({"MyAddJS(@ShareValue[2]/@ShareValue[4])"}));
  RResult r = MyButtonOnNormalClick(h, "Item_VYXRTC3_1");
  EXPECT_TRUE(r.Id);
  // The script belongs to Item, yet ShareValue[2] names the copy and ShareValue[4] holds its
  // suffix.
  EXPECT_EQ(h.Trace(), "Item_VYXRTC3/_VYXRTC3");
  MyExecControlLogical(h, "Item_1");
  // A click on an uncopied control clears the suffix left by the copy.
  EXPECT_EQ(h.session.ShareValue(4), "");
}

TEST(ClickEntry, ClickShowsAFailureInAnAlert) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"Nonsense(1)"}));
  MyButtonOnNormalClick(h, "Button1_1");
  ASSERT_EQ(h.alerts.size(), 1u);
  EXPECT_EQ(h.alerts[0], "无法编译逻辑: Nonsense(1):1");
}

TEST(ClickEntry, ExecTenOpensTheShareWindowWithoutScript) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"MyAddJS(1)"}), 1, 9, {"Exec=10", "ExecLogical=Other"});
  MyButtonOnNormalClick(h, "Button1_1");
  EXPECT_EQ(h.shareWindows, 1);
  // Neither the control's own script nor the action in ExecLogical runs.
  EXPECT_TRUE(h.trace.empty());
}

TEST(ClickEntry, RecordFormActionsAreNotAvailableYet) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"MyAddJS(1)"}), 1, 9, {"Exec=1", "ExecLogical=OnlyLogical"});
  MyButtonOnNormalClick(h, "Button1_1");
  ASSERT_EQ(h.alerts.size(), 1u);
  EXPECT_EQ(h.alerts[0], "command not available: record forms");
  // The script runs first; the alert comes from the record action after it.
  EXPECT_EQ(h.Trace(), "1");
}

}  // namespace
}  // namespace torvan::logic::testing
