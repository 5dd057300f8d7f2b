/*
 * Brings a browser session from creation to a connected data server through a chain of short
 * events. SessionCreated attaches the session's objects, MainShown checks the address parameters
 * and sets "Start" to 1, and SystemStart runs the step which that number names. Step1 finds the
 * data server's address and Step2 connects to it; both go on through Next, which stores a step
 * number and has the browser send another event. A failure in MainShown waits in UserList until
 * FirstScreenSize ends the session with its text.
 */
#include "server/startup.h"

#include <filesystem>

#include "data/directory_client.h"
#include "pages/names.h"
#include "server/app_info.h"
#include "server/session_objects.h"
#include "util/connect_string.h"
#include "util/event_log.h"
#include "util/log.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/window.h"

namespace torvan::server {
namespace {

const util::Logger& Log() {
  static const util::Logger log("startup");
  return log;
}

// A non-empty value under this UserList key marks the start as failed: SystemStart then runs no
// step.
constexpr const char* kErrorKey = "VYX_ERROR_DATA";

// Splits at the first "=" only, so "a=b=c" gives "a" and "b=c", and a line without "=" gives an
// empty value. Order and duplicates are kept.
std::vector<std::pair<std::string, std::string>> QueryPairs(const util::TextList& params) {
  std::vector<std::pair<std::string, std::string>> q;
  for (std::size_t i = 0; i < params.count(); ++i) {
    const std::string& line = params[i];
    auto eq = line.find('=');
    if (eq == std::string::npos)
      q.emplace_back(line, "");
    else
      q.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return q;
}

}  // namespace

// Must run before the other handlers, because they reach the module and the form through
// Objects(s), which dereferences the data attached here.
void Startup::SessionCreated(webui::WebSession& s) {
  auto objects = std::make_unique<SessionObjects>(s);
  auto& m = objects->module;
  m.net.Configure(NetworkSettingsOf(settings_));
  m.Settings = &settings_;
  m.TableLocks = locks_;
  auto* o = objects.get();
  // The raw pointer stays valid because the resolver is held by a list inside the same
  // SessionObjects, whose heap address does not change when the unique_ptr moves into the session.
  // A control that is missing or not a grid yields nullptr.
  m.MemoryTableList.SetGridViewResolver([o](int page, std::string_view design) -> data::MemoryTableView* {
    auto* grid = dynamic_cast<webui::TUniDBGrid*>(pages::ReturnCreateControl(o->form.pages, design, page));
    return grid ? o->form.gridViews.View(grid->name(), grid) : nullptr;
  });
  s.setData(std::move(objects));
  std::string hydwid = s.urlParams().value("HYDWID");
  // A session without an application runs the default one, so it starts in that one's theme.
  if (hydwid.empty()) hydwid = settings_.defaultHydwid;
  // With no theme registered for the application, the session keeps the one it has.
  if (std::string theme = themes_.ReturnTheme(hydwid); !theme.empty()) s.setTheme(theme);
}

void Startup::MainShown(webui::WebSession& s) {
  auto& o = Objects(s);
  auto& m = o.module;
  auto& list = m.state.UserList;
  o.form.Build(s.mainWindow());
  s.setPageScript(kMainPageScript);
  m.state.IfDebug = false;

  StartParameters p = ReadStartParameters(QueryPairs(s.urlParams()), settings_.defaultHydwid);
  // The identifier becomes a folder name: refuse anything that could leave the files folder.
  if (p.hydwid.empty() || !IsSafeName(p.hydwid)) {
    // The error is only recorded. No start event is sent on this path, so no step runs, and
    // FirstScreenSize later ends the session with this text.
    list.setValue(kErrorKey, "非法的用户ID！HYDWID 为空系统终止");
    return;
  }
  m.state.SetShareValue(3, s.remoteAddress());
  m.RaizeShowPageName = p.pageName;
  m.state.GetValue1Data = p.getValue1;
  m.state.GetValue2Data = p.getValue2;
  for (const auto& line : p.shareValueData) m.state.ShareValueData.add(line);
  m.SetApplication(p.hydwid, s.filesPath(), s.filesUrl());
  util::LogSessionStarted(p.hydwid, s.id(), s.remoteAddress());

  // Application folders are made by installation (/VYXCreateDir), never by a visitor's address:
  // for an application not installed here the cache file cannot be written and the start ends.
  std::error_code ec;
  std::string cache = m.CacheFile();
  // With the error_code overload a failed check counts as "no file" instead of throwing. The
  // branch below then writes the list at once, which shows before any network work whether the
  // folder can be written.
  if (std::filesystem::exists(cache, ec)) {
    m.DeleteFileList = LoadAppInfoCache(cache, settings_.cachePassPhrase);
  } else if (!SaveAppInfoCache(m.DeleteFileList, cache, settings_.cachePassPhrase, false)) {
    list.setValue(kErrorKey, "系统写入关键数据  " + m.state.SystemPath + "\\VYX_APP_Info.txt  " +
                                 "出错，请重新进入...");
    return;
  }
  // Both values must be set before the event line goes out, since SystemStart takes the step from
  // UserList and not from the event.
  list.setValue("Start", "1");
  list.setValue("Show", "Connect VYX Server...");
  s.addJavaScript(kStartEventLine);
}

void Startup::FirstScreenSize(webui::WebSession& s, int width, int height) {
  auto& o = Objects(s);
  // Only the first report counts: later ones neither resize the main window nor end the session
  // again.
  if (o.form.firstScreenSizeSeen) return;
  o.form.firstScreenSizeSeen = true;
  std::string error = o.module.state.UserList.value(kErrorKey);
  if (!error.empty()) {
    util::LogSessionStartupFailed(o.module.state.UserHYDWID, s.id(), s.remoteAddress(), error);
    s.terminate(error);
    return;
  }
  o.module.state.MainWidth = width;
  o.module.state.MainHeight = height;
  // The main page takes the browser's size, so page slots and centred controls fit the screen.
  s.mainWindow().setWidth(width);
  s.mainWindow().setHeight(height);
}

void Startup::Next(webui::WebSession& s, SessionObjects& o, const char* start, const char* show) {
  o.module.state.UserList.setValue("Start", start);
  o.module.state.UserList.setValue("Show", show);
  s.addJavaScript(kStartEventLine);
}

void Startup::SystemStart(webui::WebSession& s) {
  auto& o = Objects(s);
  auto& list = o.module.state.UserList;
  if (!list.value(kErrorKey).empty()) return;
  // A missing or unreadable number becomes 0, which matches no case, so a stray event does nothing
  // beyond updating the bar.
  int n = util::StrToIntDef(list.value("Start"), 0);
  if (o.form.SysBar) {
    o.form.SysBar->setText(list.value("Show"));
    o.form.SysBar->setPosition(n);
  }
  switch (n) {
    case 1: Step1(s, o); break;
    case 2: Step2(s, o); break;
    case 3:
      // Calling an empty std::function would throw, so a step that was not supplied is passed over
      // and the chain stops there.
      if (step3) step3(s, o);
      break;
    case 4:
      if (step4) step4(s, o);
      break;
    default: break;
  }
}

// Takes the application's information from the cache when "UseCatcheData" is "1", otherwise from
// the directory, and leaves the data server's address in UserList for Step2.
void Startup::Step1(webui::WebSession& s, SessionObjects& o) {
  auto& m = o.module;
  auto& list = m.state.UserList;
  auto& cache = m.DeleteFileList;
  std::string reply;
  if (cache.value("UseCatcheData") != "1") {
    try {
      data::DirectoryClient directory(settings_.directoryUrl,
                                      std::chrono::milliseconds(settings_.directoryTimeoutMs));
      reply = directory.request(data::AppAllInfoQuery(m.state.UserHYDWID, data::kMobileLoginRequest));
    } catch (const std::exception& e) {
      Log().warn("directory.unreachable", {{"hydwid", m.state.UserHYDWID}, {"error", e.what()}});
      util::LogSessionStartupFailed(m.state.UserHYDWID, s.id(), s.remoteAddress(),
                                    std::string("directory unreachable: ") + e.what());
      s.terminate("连接 VYX 数据服务器失败，请重新进入", "应用目录服务没有响应，暂时找不到这个应用的数据服务器。");
      return;
    }
    // Kept in memory only for now. Step2 sets the flag and saves the file once the data server has
    // answered, so an address that never worked is not marked as usable.
    cache.setValue("VYX_APP_Info", reply);
  } else {
    reply = cache.value("VYX_APP_Info");
  }
  AppInfo info = ParseAppInfo(reply);
  if (!info.ok()) {
    list.setValue(kErrorKey, "读取应用数据出错，系统自动终止, 请重新进入系统");
    SaveAppInfoCache(cache, m.CacheFile(), settings_.cachePassPhrase, false);
  } else {
    m.SetDataConnectString(util::BuildConnectString(info.dbPassword, m.state.UserHYDWID,
                                                    "TORVAN_" + m.state.UserHYDWID, info.dbHost,
                                                    info.dbPort, info.dbType));
    m.state.SetShareValue(18, m.state.DataConnectString + "<p>" + info.dataServerIp + "<p>" +
                                  info.dataServerPort + "<p>");
    list.setValue("DataServerIP", info.dataServerIp);
    list.setValue("DataServerPort", info.dataServerPort);
    // The page loader reads the cache mode from the page state: that is where it must land.
    o.form.pages.VYXMode = info.vyxMode;
  }
  // Common exit for a reply that could not be parsed: the session is logged and ended here, and no
  // further step is requested.
  if (std::string error = list.value(kErrorKey); !error.empty()) {
    util::LogSessionStartupFailed(o.module.state.UserHYDWID, s.id(), s.remoteAddress(), error);
    s.terminate(error);
    return;
  }
  Next(s, o, "2", "Connect User DataBase Server...");
}

// Connects to the address Step1 stored. If a cached address fails, the flag is cleared and step 1
// asks the directory; a second failure then finds the flag unset and ends the session, so there is
// at most one retry.
void Startup::Step2(webui::WebSession& s, SessionObjects& o) {
  auto& m = o.module;
  auto& list = m.state.UserList;
  auto& cache = m.DeleteFileList;
  std::string error;
  bool cached = cache.value("UseCatcheData") == "1";
  if (m.data.ConnectDataBase(error, list.value("DataServerIP"), list.value("DataServerPort"), 2)) {
    if (!cached) {
      cache.setValue("UseCatcheData", "1");
      // A cache that cannot be written only costs the directory request next time.
      SaveAppInfoCache(cache, m.CacheFile(), settings_.cachePassPhrase);
    }
    // Must follow the save above, or an empty list would be written to the cache file.
    cache.clear();
    Next(s, o, "3", "Initialize Application...");
    return;
  }
  Log().warn("dataserver.unreachable", {{"hydwid", m.state.UserHYDWID}, {"error", error}});
  // The address came fresh from the directory, so asking again would bring nothing new.
  if (!cached) {
    util::LogSessionStartupFailed(m.state.UserHYDWID, s.id(), s.remoteAddress(),
                                  "data server unreachable: " + error);
    s.terminate("连接应用数据库服务器失败，系统自动终止，请联系 VYX 服务商 " + settings_.serviceTel,
                "这个应用的数据服务器没有响应。");
    return;
  }
  // The data server moved since the information was cached: ask the directory again.
  cache.setValue("UseCatcheData", "");
  Next(s, o, "1", "Connect VYX Server...");
}

}  // namespace torvan::server
