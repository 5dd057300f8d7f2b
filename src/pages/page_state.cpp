/*
 * Resolves page numbers to the containers and texts held in PageState, and decides which slot a
 * page is built in. GetScrollBox only chooses; SetScrollBox records the page and stamps the slot
 * from a growing counter, and those stamps decide which slot gives way once slots 1 to 4 are
 * taken. Slot 0 can be found by name but is never offered as a free or replaceable slot.
 */
#include "pages/page_state.h"

#include <limits>

namespace torvan::pages {

webui::Control* ReturnScrollBox(PageState& state, int PageCount) {
  if (PageCount >= 0 && PageCount < kSlotCount) {
    webui::Control* box = state.OpenScrollBox[static_cast<std::size_t>(PageCount)];
    return box ? box : CreateLateSlot(state, PageCount);
  }
  if (PageCount == kPublicWindowPage) return ReadyPublicWindow(state).container;
  return ExistingScrollBox(state, PageCount);
}

PublicWindowState& ReadyPublicWindow(PageState& state) {
  PublicWindowState& pw = state.publicWindow;
  // Runs build only while window is null, so a build that leaves it null is tried again on the
  // next call.
  if (!pw.window && pw.build) pw.build();
  return pw;
}

webui::Control* ExistingScrollBox(const PageState& state, int PageCount) {
  if (PageCount >= 0 && PageCount < kSlotCount) return state.OpenScrollBox[static_cast<std::size_t>(PageCount)];
  switch (PageCount) {
    case kBottomStatusBarPage: return state.UniPanel1;
    case kMenuBarPage: return state.LeftSB;
    case kTopStatusBarPage: return state.TopPanel;
    case kPublicWindowPage: return state.publicWindow.container;
    default: return nullptr;
  }
}

PageDefinition* ReturnStringList(PageState& state, int PageCount) {
  if (PageCount >= 0 && PageCount < kSlotCount) return &state.OpenListBox[static_cast<std::size_t>(PageCount)];
  switch (PageCount) {
    case kBottomStatusBarPage: return &state.OpenListBoxStatueBar;
    case kMenuBarPage: return &state.OpenListBoxScrollBox;
    case kTopStatusBarPage: return &state.OpenListBoxTopStatueBar;
    case kPublicWindowPage: return &state.PublicListBox;
    default: return nullptr;
  }
}

TSearchScrollBoxReturn GetScrollBox(const PageState& state, std::string_view PageName) {
  const auto& s = state.ScrollBoxInfo;
  // Unused slots have an empty PageName, so searching for an empty name would report one of them
  // as already built.
  if (!PageName.empty())
    for (int i = 0; i < kSlotCount; ++i)
      if (s[static_cast<std::size_t>(i)].PageName == PageName) return {i, true};
  for (int i = 1; i < kSlotCount; ++i)
    if (s[static_cast<std::size_t>(i)].IfUse == 0) return {i, false};
  // All ordinary slots are in use: the least recently used one that is not shown.
  int best = -1;
  // With stamps 7, 3, 9, 5 in slots 1 to 4 and slot 2 shown, slot 4 wins with 5.
  for (int i = 1; i < kSlotCount; ++i) {
    const auto& slot = s[static_cast<std::size_t>(i)];
    if (slot.IfUse == 2) continue;
    if (best < 0 || slot.PageCount < s[static_cast<std::size_t>(best)].PageCount) best = i;
  }
  // Reached only when slots 1 to 4 are all marked shown, which SetScrollBox alone never produces.
  if (best < 0) {
    best = 1;
    for (int i = 2; i < kSlotCount; ++i)
      if (s[static_cast<std::size_t>(i)].PageCount < s[static_cast<std::size_t>(best)].PageCount) best = i;
  }
  // The chosen slot still carries its old page's record; nothing is cleared here.
  return {best, false};
}

void SetScrollBox(PageState& state, int Number, std::string_view PageName, int UseType) {
  if (Number < 0 || Number >= kSlotCount) return;
  auto& slot = state.ScrollBoxInfo[static_cast<std::size_t>(Number)];
  if (UseType == 2) {
    // Slot 0 is never marked shown, so 0 from GetNowUseScrollBox means that no ordinary slot is
    // shown.
    if (Number == 0) return;
    for (int i = 1; i < kSlotCount; ++i) {
      auto& other = state.ScrollBoxInfo[static_cast<std::size_t>(i)];
      if (i != Number && other.IfUse == 2) other.IfUse = 1;
    }
    slot.IfUse = 2;
  } else if (UseType == 1) {
    slot.IfUse = 1;
  } else {
    return;
  }
  slot.PageName = std::string(PageName);
  slot.PageCount = GetNowLoadPageCount(state);
}

int GetNowUseScrollBox(const PageState& state) {
  for (int i = kSlotCount - 1; i >= 0; --i)
    if (state.ScrollBoxInfo[static_cast<std::size_t>(i)].IfUse == 2) return i;
  return 0;
}

int GetNowLoadPageCount(PageState& state) {
  // A session would need billions of page openings to get here; wrapping would break the order.
  if (state.NowLoadPageCount < std::numeric_limits<int>::max()) ++state.NowLoadPageCount;
  return state.NowLoadPageCount;
}

}  // namespace torvan::pages
