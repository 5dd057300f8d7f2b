#pragma once
// TMainForm: the main page object, one per session; the only browser page. Its fixed part is the
// start-up progress bar; pages are built into its page slots at run time.

#include "data/memtable/grid_view.h"
#include "pages/page_state.h"

namespace torvan::webui {
class TUniProgressBar;
class Window;
}  // namespace torvan::webui

namespace torvan::server {

// The main page's own script block: location request options and callbacks, and the globals of
// the simple push channel.
extern const char* const kMainPageScript;

struct TMainForm {
  webui::Window* window = nullptr;
  webui::TUniProgressBar* SysBar = nullptr;
  bool firstScreenSizeSeen = false;
  // Page slots, bars, the public window and the Start fields of the control being created.
  pages::PageState pages;
  // Grids showing memory tables, by run-time name.
  data::GridViews gridViews;
  // Set when the browser has answered a position query (found or not).
  bool GPSGetPointEnd = false;

  // Lays out the fixed part on the session's main window.
  void Build(webui::Window& main);
};

}  // namespace torvan::server
