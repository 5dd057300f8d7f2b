#pragma once
// Session start-up: from the first request to the connected session. The work is cut into
// numbered steps, one per "VYX_System_Start" round trip, so the progress bar can move between the
// slow operations. Steps 3 and 4 (frame and start page) are the application opening.

#include <functional>

#include "server/server_settings.h"
#include "server/theme_registry.h"

namespace torvan::webui {
class WebSession;
}

namespace torvan::server {

struct SessionObjects;
class TableLockStore;

inline constexpr const char* kStartEventLine = "ajaxRequest(MainForm.window,'VYX_System_Start',[],true);";

class Startup {
 public:
  Startup(const ServerSettings& settings, ThemeRegistry& themes, TableLockStore* locks = nullptr)
      : settings_(settings), themes_(themes), locks_(locks) {}

  // Session module created: lists, share values, SMS endpoint, theme.
  void SessionCreated(webui::WebSession& s);
  // Main page shown: URL parameters, paths, cache file, first start event.
  void MainShown(webui::WebSession& s);
  // First screen-size report: ends the session when start-up already failed.
  void FirstScreenSize(webui::WebSession& s, int width, int height);
  // Event "VYX_System_Start": the step named by UserList "Start".
  void SystemStart(webui::WebSession& s);

  // Steps 3 and 4, supplied by the application opening.
  std::function<void(webui::WebSession&, SessionObjects&)> step3, step4;

 private:
  void Step1(webui::WebSession& s, SessionObjects& o);
  void Step2(webui::WebSession& s, SessionObjects& o);
  void Next(webui::WebSession& s, SessionObjects& o, const char* start, const char* show);

  const ServerSettings& settings_;
  ThemeRegistry& themes_;
  TableLockStore* locks_;
};

}  // namespace torvan::server
