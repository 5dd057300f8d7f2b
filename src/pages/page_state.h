#pragma once
// The page side of a session: the five page slots, the three bars and the public window, the
// page texts they were built from, and the Start fields of the control being created. The main
// page object owns one PageState; everything here is used from the session's request thread only.

#include <array>
#include <functional>
#include <string>

#include "pages/page_definition.h"

namespace torvan::webui {
class Control;
class Window;
}  // namespace torvan::webui

namespace torvan::pages {

// Page numbers.
inline constexpr int kResidentPage = 0;
inline constexpr int kSlotCount = 5;  // slots 0 (resident) … 4
inline constexpr int kBottomStatusBarPage = 10000;
inline constexpr int kMenuBarPage = 10001;
inline constexpr int kTopStatusBarPage = 10002;
inline constexpr int kPublicWindowPage = 99999;

struct TScrollBoxInfo {
  int IfUse = 0;         // 0 empty, 1 built but not shown, 2 shown
  std::string PageName;  // page built in the slot
  int PageCount = 0;     // stamp of the slot's last use
};

struct TSearchScrollBoxReturn {
  int Number = 0;
  bool HaveCreate = false;
  bool operator==(const TSearchScrollBoxReturn&) const = default;
};

struct PublicWindowState {
  webui::Window* window = nullptr;        // the public window (its form is built elsewhere)
  webui::Control* container = nullptr;    // its page container, page number 99999
  std::string PageName;                   // page built in it
  std::string ExecLogicalPageCount;       // script to run when it closes: page number …
  std::string ExecLogicalControlName;     // … and control
  // Closes the window as its owner does (running the closing step); empty: just hide it.
  std::function<void()> close;
  // Builds the window and fills window and container; called on the window's first use (most
  // sessions never open it). Empty: there is no window to build.
  std::function<void()> build;
};

// Where slots 1-4 go when they are made: the main window and the place the slots take on it.
struct LateSlots {
  webui::Window* window = nullptr;  // null: no slot is made later
  int left = 0, top = 0, width = 0, height = 0;
};

struct PageState {
  // Slots.
  std::array<TScrollBoxInfo, kSlotCount> ScrollBoxInfo{};
  int NowLoadPageCount = 0;
  // "MyScrollBox" + n; null until made (ReturnScrollBox makes it).
  std::array<webui::Control*, kSlotCount> OpenScrollBox{};
  LateSlots lateSlots;
  std::array<PageDefinition, kSlotCount> OpenListBox{};     // page text of each slot

  // Bars.
  webui::Control* LeftSB = nullptr;     // menu bar, page 10001
  webui::Control* TopPanel = nullptr;   // top status bar, page 10002
  webui::Control* UniPanel1 = nullptr;  // bottom status bar, page 10000
  PageDefinition OpenListBoxScrollBox;     // menu bar text
  PageDefinition OpenListBoxTopStatueBar;  // top status bar text
  PageDefinition OpenListBoxStatueBar;     // bottom status bar text

  // Public window.
  PublicWindowState publicWindow;
  PageDefinition PublicListBox;

  // The Start value of the control being created (the walker sets it before each factory call,
  // which reads its own split copy); kept as the page's text, split only when asked for.
  std::string startText;
  StartRecord start() const { return GetPropertiesStr(startText); }

  // Page cache mode of the application (from its directory entry): 0 cache, 1 refresh, other
  // values no cache files.
  int VYXMode = 2;
};

// Container and page text of a page number; null for a number that names no page. A slot
// recorded for later is made here, on its first use.
webui::Control* ReturnScrollBox(PageState& state, int PageCount);
// The container as it is now, without making a slot (finding a control needs no empty slot).
webui::Control* ExistingScrollBox(const PageState& state, int PageCount);
// The public window's fields, with the window built if it can be and is not yet.
PublicWindowState& ReadyPublicWindow(PageState& state);
// Makes slot n (1-4) where state.lateSlots says; null when nothing is recorded there.
webui::Control* CreateLateSlot(PageState& state, int n);
PageDefinition* ReturnStringList(PageState& state, int PageCount);

// Slot choice and bookkeeping.
TSearchScrollBoxReturn GetScrollBox(const PageState& state, std::string_view PageName);
void SetScrollBox(PageState& state, int Number, std::string_view PageName, int UseType);
int GetNowUseScrollBox(const PageState& state);
int GetNowLoadPageCount(PageState& state);

}  // namespace torvan::pages
