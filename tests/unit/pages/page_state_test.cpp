#include "pages/page_state.h"

#include <gtest/gtest.h>

namespace torvan::pages {
namespace {

// Opens a page the way the main area does: choose, then mark shown.
int Open(PageState& s, const std::string& name) {
  auto r = GetScrollBox(s, name);
  SetScrollBox(s, r.Number, name, 2);
  return r.Number;
}

TEST(Slots, FiveOpeningsReuseTheLeastRecentlyUsedSlot) {
  PageState s;
  EXPECT_EQ(Open(s, "A"), 1);
  EXPECT_EQ(Open(s, "B"), 2);
  EXPECT_EQ(Open(s, "C"), 3);
  EXPECT_EQ(Open(s, "D"), 4);
  EXPECT_EQ(GetScrollBox(s, "E"), (TSearchScrollBoxReturn{1, false}));
  EXPECT_EQ(Open(s, "E"), 1);
  EXPECT_EQ(GetNowUseScrollBox(s), 1);
  EXPECT_EQ(s.ScrollBoxInfo[4].IfUse, 1);
}

TEST(Slots, ReopeningRefreshesTheStamp) {
  PageState s;
  for (auto n : {"A", "B", "C", "D"}) Open(s, n);
  EXPECT_EQ(GetScrollBox(s, "A"), (TSearchScrollBoxReturn{1, true}));
  EXPECT_EQ(Open(s, "A"), 1);
  EXPECT_EQ(Open(s, "E"), 2);  // B is now the oldest
  EXPECT_EQ(s.ScrollBoxInfo[1].IfUse, 1);
  EXPECT_EQ(s.ScrollBoxInfo[2].IfUse, 2);
}

TEST(Slots, TheShownSlotIsNeverReplaced) {
  PageState s;
  for (auto n : {"A", "B", "C", "D"}) Open(s, n);
  Open(s, "A");  // slot 1 shown, newest stamp
  // Make the shown slot the oldest: its stamp is not what protects it.
  s.ScrollBoxInfo[1].PageCount = 0;
  EXPECT_EQ(GetScrollBox(s, "E").Number, 2);
  // No slot shown: all four are candidates; equal stamps go to the lower number.
  for (auto& i : s.ScrollBoxInfo) i.IfUse = 1, i.PageCount = 7;
  EXPECT_EQ(GetScrollBox(s, "E").Number, 1);
}

TEST(Slots, ResidentSlotIsFoundButNeverChosen) {
  PageState s;
  SetScrollBox(s, 0, "Home", 1);
  EXPECT_EQ(GetScrollBox(s, "Home"), (TSearchScrollBoxReturn{0, true}));
  SetScrollBox(s, 0, "Home", 2);  // no effect on slot 0
  EXPECT_EQ(s.ScrollBoxInfo[0].IfUse, 1);
  EXPECT_EQ(GetScrollBox(s, "Other"), (TSearchScrollBoxReturn{1, false}));
  EXPECT_EQ(GetScrollBox(s, ""), (TSearchScrollBoxReturn{1, false}));  // empty name matches nothing
  EXPECT_EQ(GetNowUseScrollBox(s), 0);
}

TEST(Slots, NamesCompareExactlyAndFreeSlotsGoFirst) {
  PageState s;
  Open(s, "A");
  EXPECT_EQ(GetScrollBox(s, "a"), (TSearchScrollBoxReturn{2, false}));
  s.ScrollBoxInfo[2].IfUse = 1;
  s.ScrollBoxInfo[3].IfUse = 1;
  EXPECT_EQ(GetScrollBox(s, "b").Number, 4);
}

TEST(Slots, MarkingAndStamps) {
  PageState s;
  EXPECT_EQ(GetNowLoadPageCount(s), 1);
  EXPECT_EQ(GetNowLoadPageCount(s), 2);
  SetScrollBox(s, 2, "X", 1);
  EXPECT_EQ(s.ScrollBoxInfo[2].PageCount, 3);
  SetScrollBox(s, 3, "Y", 2);
  SetScrollBox(s, 4, "Z", 2);
  EXPECT_EQ(s.ScrollBoxInfo[3].IfUse, 1);
  EXPECT_EQ(GetNowUseScrollBox(s), 4);
  SetScrollBox(s, 1, "W", 1);  // built, not shown: the shown slot stays
  EXPECT_EQ(GetNowUseScrollBox(s), 4);
  SetScrollBox(s, 2, "Q", 7);  // unknown use type
  SetScrollBox(s, 9, "Q", 1);  // no such slot
  EXPECT_EQ(s.ScrollBoxInfo[2].PageName, "X");
}

}  // namespace
}  // namespace torvan::pages
