/*
 * Checks the naming rules that tie a control in a page definition to its live object, in both
 * directions, and the functions that rely on them. The first tests convert names, the next ones
 * extract a container with everything below it into a definition of its own, and the Lookup tests
 * find controls across bars, slots and the public window. Copies are parsed again as a
 * PageDefinition to show that they can be built from, and inputs with cycles or heavy repetition
 * must still end.
 */
#include "pages/names.h"

#include <gtest/gtest.h>

#include "unit/pages/pages_fixture.h"
#include "webui/controls.h"

namespace torvan::pages {
namespace {

struct RealCase {
  std::string design;
  int page;
  std::string real;
};

TEST(Names, RunTimeNameFromDesignName) {
  // The page number is appended even to an empty name. Exempt are names with VYXabs, ShareValue or
  // ShareList in exactly that letter case, the last also in the middle of a name: xShareListy
  // stays as it is, sharelist becomes sharelist_0.
  const RealCase cases[] = {
      {"Edit1", 2, "Edit1_2"},          {"Edit1", 10001, "Edit1_10001"},
      {"Edit1", 99999, "Edit1_99999"},  {"VYXabsTitle", 3, "VYXabsTitle"},
      {"vyxabsTitle", 3, "vyxabsTitle_3"}, {"MyShareValue1", 1, "MyShareValue1"},
      {"xShareListy", 0, "xShareListy"}, {"sharelist", 0, "sharelist_0"},
      {"", 1, "_1"},                    {"A_B", 4, "A_B_4"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetRealControlName(c.design, c.page), c.real) << c.design;
}

struct DesignCase {
  std::string real;
  std::string design;
  int page;
};

TEST(Names, DesignNameFromRunTimeName) {
  // The name is cut at its last "_", and a tail that is no number gives page -1. Without any "_"
  // the design name is empty and the whole text is tried as the number, so "12" gives page 12.
  const DesignCase cases[] = {
      {"Edit1_VYXRTC3_2", "Edit1_VYXRTC3", 2},
      {"Edit1_x", "Edit1", -1},
      {"Edit1", "", -1},
      {"12", "", 12},
      {"A_B_10002", "A_B", 10002},
      {"Edit1_", "Edit1", -1},
      {"VYXabsTitle", "VYXabsTitle", 77},  // page number left as the caller set it
      {"MyShareValue_3", "MyShareValue_3", 77},
  };
  for (const auto& c : cases) {
    // Preset values expose what is left unwritten: no case may keep "junk", while the exempt names
    // must keep 77.
    std::string design = "junk";
    int page = 77;
    GetDesignControlName(c.real, design, page);
    EXPECT_EQ(design, c.design) << c.real;
    EXPECT_EQ(page, c.page) << c.real;
  }
}

TEST(Names, CopyDefinitionOfAPlainControl) {
  PageDefinition page(testing::Page({"E=Control"}, testing::Block("E", "1<c>2<c>1", {"Caption=c"})));
  util::TextList copy{"old"};
  // The last argument is the kind of control: 0 for a plain one, 1 for a panel, 2 for a page
  // control. Earlier content of the list is replaced, and an unknown kind such as 7 leaves it
  // empty.
  GetCopyControlInfo(page, copy, "E", "0");
  EXPECT_EQ(copy.lines(), (std::vector<std::string>{"<Controls>", "E=Control", "</Controls>",
                                                     "<Control_E>", "Start=1<c>2<c>1", "Caption=c",
                                                     "</Control_E>"}));
  GetCopyControlInfo(page, copy, "E", "7");
  EXPECT_TRUE(copy.empty());
}

TEST(Names, CopyDefinitionOfAPanelWithAPageControl) {
  // Each control contributes its own block, then its child list, then its children in order. Sheet
  // S1 has no block in the source, yet the copy holds an empty one for it.
  std::string blocks = testing::Block("P", "0<c>0<c>2") + testing::Block("E", "0<c>0<c>1") +
                       testing::Block("PC", "0<c>0<c>3") + testing::Block("F", "0<c>0<c>1") +
                       "<Panel_P>\r\nE=Control\r\nPC=PageControl\r\n</Panel_P>\r\n"
                       "<PageControl_PC>\r\nS1=One\r\n</PageControl_PC>\r\n"
                       "<TabSheet_S1>\r\nF=Control\r\n</TabSheet_S1>\r\n";
  PageDefinition page(testing::Page({"P=Panel"}, blocks));
  util::TextList copy;
  GetCopyControlInfo(page, copy, "P", "1");
  EXPECT_EQ(copy.lines(),
            (std::vector<std::string>{
                "<Controls>", "P=Panel", "</Controls>", "<Control_P>", "Start=0<c>0<c>2",
                "</Control_P>", "<Panel_P>", "E=Control", "PC=PageControl", "</Panel_P>",
                "<Control_E>", "Start=0<c>0<c>1", "</Control_E>", "<Control_PC>",
                "Start=0<c>0<c>3", "</Control_PC>", "<PageControl_PC>", "S1=One",
                "</PageControl_PC>", "<Control_S1>", "</Control_S1>", "<TabSheet_S1>",
                "F=Control", "</TabSheet_S1>", "<Control_F>", "Start=0<c>0<c>1", "</Control_F>"}));
  // The copy builds like the source.
  PageDefinition built(copy);
  util::TextList all;
  // With true the walk descends into containers; the order must match that of the copy above.
  GetMyControlNameList(all, built, true);
  EXPECT_EQ(all.lines(), (std::vector<std::string>{"P=Panel", "E=Control", "PC=PageControl",
                                                    "S1=One", "F=Control"}));
}

TEST(Names, CopyOfAPageControlTakesTheSheetListThatBuildingReads) {
  // Building reads the children of sheet "Sheet_1" from <TabSheet_Sheet>.
  std::string blocks = testing::Block("PC", "0<c>0<c>21") + testing::Block("F", "0<c>0<c>1") +
                       "<PageControl_PC>\r\nSheet_1=One\r\n</PageControl_PC>\r\n"
                       "<TabSheet_Sheet>\r\nF=Control\r\n</TabSheet_Sheet>\r\n";
  PageDefinition page(testing::Page({"PC=PageControl"}, blocks));
  util::TextList copy;
  GetCopyControlInfo(page, copy, "PC", "2");
  PageDefinition built(copy);
  // The copy has to drop the "_1" just as building does; a section named after the full sheet name
  // would leave the copied sheet empty.
  EXPECT_EQ(built.namedSection("TabSheet_Sheet").size(), 1u);
  EXPECT_EQ(built.controlProperty("F", "Start"), "0<c>0<c>1");
}

TEST(Names, CopyOfPanelsListingEachOtherManyTimesIsBounded) {
  // Each panel lists the next one 8 times: 8^10 walks if followed literally.
  std::string t = "<Controls>\nP0=Panel\n</Controls>\n";
  for (int i = 0; i < 10; ++i) {
    t += "<Panel_P" + std::to_string(i) + ">\n";
    for (int k = 0; k < 8; ++k) t += "P" + std::to_string(i + 1) + "=Panel\n";
    t += "</Panel_P" + std::to_string(i) + ">\n";
  }
  util::TextList copy;
  GetCopyControlInfo(PageDefinition(t), copy, "P0", "1");
  // The limit is allowed an overrun of 64 lines. The lower bound shows that the copy was cut short
  // after real expansion and not simply refused.
  EXPECT_LE(copy.count(), kMaxExpandedLines + 64);
  EXPECT_GT(copy.count(), 1000u);
}

TEST(Names, CopyOfASelfContainingPanelEnds) {
  // The inner P is listed but not expanded a second time, which ends the recursion. There is no
  // Control_P block in the source, so an empty one appears.
  PageDefinition page("<Panel_P>\nP=Panel\n</Panel_P>\n");
  util::TextList copy;
  GetCopyControlInfo(page, copy, "P", "1");
  EXPECT_EQ(copy.lines(), (std::vector<std::string>{"<Controls>", "P=Panel", "</Controls>",
                                                     "<Control_P>", "</Control_P>", "<Panel_P>",
                                                     "P=Panel", "</Panel_P>"}));
}

class Lookup : public ::testing::Test {
 protected:
  // Creates an edit under a ready run-time name, bypassing page building, so a test can place
  // controls wherever it likes.
  webui::Control& Make(webui::Control& owner, const std::string& name) {
    auto& e = owner.create<webui::TUniEdit>();
    e.setName(name);
    return e;
  }
  testing::FakeHost host;
  PageState& s = host.pages;
};

TEST_F(Lookup, SearchOrderAndPrefixes) {
  auto& onBottom = Make(*s.UniPanel1, "Button1_10000");
  auto& onPage = Make(host.Slot(3), "Button1_3");
  auto& menu = Make(*s.LeftSB, "Menu1_10001");
  auto& top = Make(*s.TopPanel, "T_10002");
  auto& pop = Make(*s.publicWindow.container, "P_99999");
  auto& mine = Make(host.Slot(3), "Edit1_3");
  Make(host.Slot(2), "Edit2_2");
  auto& abs = Make(host.Slot(1), "VYXabsTitle");

  // Button1 also exists on page 3, but the bars are searched before the page, so the bottom bar
  // wins.
  EXPECT_EQ(ReturnCreateControl(s, "Button1", 3), &onBottom);
  EXPECT_EQ(ReturnCreateControl(s, "Edit1", 3), &mine);
  EXPECT_EQ(ReturnCreateControl(s, "Edit2", 3), nullptr);  // other slots are not searched
  EXPECT_EQ(ReturnCreateControl(s, "Menu1", 3), &menu);
  EXPECT_EQ(ReturnCreateControl(s, "LeftPanel.Menu1", 3), &menu);
  // With a prefix the page number plays no part, so even -7 finds the control.
  EXPECT_EQ(ReturnCreateControl(s, "LeftPanel.Menu1", -7), &menu);
  EXPECT_EQ(ReturnCreateControl(s, "TopPanel.T", 1), &top);
  EXPECT_EQ(ReturnCreateControl(s, "BottomPanel.Button1", 1), &onBottom);
  EXPECT_EQ(ReturnCreateControl(s, "PopPanel.P", 1), &pop);
  EXPECT_EQ(ReturnCreateControl(s, "PopPanel.Edit1", 3), nullptr);
  // Prefixes are case-sensitive, so this one is not recognised and nothing is found.
  EXPECT_EQ(ReturnCreateControl(s, "leftpanel.Menu1", 3), nullptr);
  EXPECT_EQ(ReturnCreateControl(s, "Edit1", -1), nullptr);  // negative: bars only
  EXPECT_EQ(ReturnCreateControl(s, "VYXabsTitle", 1), &abs);
  EXPECT_EQ(ReturnCreateControl(s, "", 3), nullptr);
  EXPECT_EQ(ReturnCreateControl(s, "Edit1", 55), nullptr);  // no such page
  mine.setTag(7);
  // The reference carries the run-time name, browser id and tag of the control found, and is empty
  // when there is none.
  auto ref = FindControlRef(s, "Edit1", 3);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->runtimeName, "Edit1_3");
  EXPECT_EQ(ref->clientId, mine.jsId());
  EXPECT_EQ(ref->tag, 7);
  EXPECT_FALSE(FindControlRef(s, "Nope", 3));
  (void)onPage;
}

TEST_F(Lookup, NamesCompareWithExactLetterCase) {
  // The names differ only in letter case, and lookup has to tell them apart even though page
  // building treats such a pair as duplicates.
  auto& lower = Make(host.Slot(1), "edit1_1");
  auto& upper = Make(host.Slot(1), "Edit1_1");
  EXPECT_EQ(ReturnCreateControl(s, "Edit1", 1), &upper);
  EXPECT_EQ(ReturnCreateControl(s, "edit1", 1), &lower);
  EXPECT_EQ(ReturnCreateControl(s, "EDIT1", 1), nullptr);
  // Many controls make the owner switch to an index, which must give the same case-exact answers
  // as the plain search.
  for (int i = 0; i < 20; ++i) Make(host.Slot(1), "X" + std::to_string(i) + "_1");  // indexed owner
  EXPECT_EQ(ReturnCreateControl(s, "Edit1", 1), &upper);
  EXPECT_EQ(ReturnCreateControl(s, "X19", 1)->name(), "X19_1");
}

}  // namespace
}  // namespace torvan::pages
