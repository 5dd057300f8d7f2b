#include "server/app_opening.h"

#include "logic/run.h"
#include "pages/loader.h"
#include "pages/page_definition.h"
#include "server/session_objects.h"
#include "server/startup.h"
#include "server/theme_registry.h"
#include "util/event_log.h"
#include "util/log.h"
#include "webui/controls.h"
#include "webui/session.h"

namespace torvan::server {
namespace {

constexpr const char* kErrorKey = "VYX_ERROR_DATA";

const util::Logger& Log() {
  static const util::Logger log("opening");
  return log;
}

}  // namespace

void OpenStep3(webui::WebSession& s, SessionObjects& o, ThemeRegistry& themes) {
  auto& m = o.module;
  auto& st = m.state;
  try {
    st.FrameList.setText(pages::GetADudiviRevu(o.host, "", pages::kPageTypeFrame));
  } catch (const std::exception& e) {
    // The frame only carries the theme: without it the application opens with the default one.
    Log().warn("frame.unreadable", {{"hydwid", st.UserHYDWID}, {"error", e.what()}});
    st.FrameList.clear();
  }
  if (std::string theme = st.FrameList.value("AppTheme"); !theme.empty())
    themes.InsertTheme(st.UserHYDWID, theme);
  auto& pg = o.form.pages;
  if (!pg.OpenScrollBox[0]) {
    pages::CreateBars(o.host, s.mainWindow());
    pages::CreateSlotContainers(o.host, s.mainWindow());
    pg.publicWindow.build = [&dialogs = o.dialogs] { dialogs.PublicForm(); };
    for (auto& info : pg.ScrollBoxInfo) info.IfUse = 0;
    pg.NowLoadPageCount = 0;
  }
  st.UserList.setValue("Start", "4");
  st.UserList.setValue("Show", "Load Application MainPage...");
  s.addJavaScript(kStartEventLine);
}

namespace {

// The start page into its slot, its controls and its load logic; the message that ends the
// session, or empty. A failed remote read is thrown to the caller.
std::string OpenStartPage(webui::WebSession& s, SessionObjects& o) {
  auto& m = o.module;
  auto& pg = o.form.pages;
  const std::string& name = m.RaizeShowPageName;
  pages::PageDefinition page(pages::GetADudiviRevu(o.host, name, pages::kPageTypePage));
  pages::EnsureSectioned(page);
  if (name.empty() || page.controlProperty("Body", "OutSideOpenPage") != "1")
    return name + "不可打开的页面，非法用户！系统终止";
  m.TSRPageName = page.controlProperty("Body", "TSRPageName");
  m.state.IfLogin = true;
  m.state.FrameList.clear();
  const std::size_t slot = name != m.TSRPageName ? 1 : 0;
  pg.OpenListBox[slot] = std::move(page);
  pages::SetScrollBox(pg, static_cast<int>(slot), name, 2);
  auto* container = pages::ReturnScrollBox(pg, static_cast<int>(slot));
  pages::CreateMyWebPage(o.host, std::to_string(slot), *container, pg.OpenListBox[slot], false);
  logic::RResult r = logic::ExecLogicalSQLString(o.host, &pg.OpenListBox[slot].lines(), container,
                                                 static_cast<int>(slot), "Body", logic::kModeOpen);
  if (slot == 1 && !m.TSRPageName.empty())
    s.addJavaScript("ajaxRequest(MainForm.window,'LoadTSRPage',[]);");
  return r.Id ? std::string() : "页面 " + name + " 创建时有逻辑错误 " + r.Info;
}

// Hides the start-up progress bar on every way out of the last step.
struct ProgressBarHider {
  TMainForm& form;
  ~ProgressBarHider() {
    if (form.SysBar) form.SysBar->setVisible(false);
  }
};

}  // namespace

// A failed read of the start page is not the end of the session: the error reaches the event's
// caller, which reports it for this request.
void OpenStep4(webui::WebSession& s, SessionObjects& o) {
  std::string error;
  {
    ProgressBarHider hider{o.form};
    error = OpenStartPage(s, o);
  }
  if (!error.empty()) {
    o.module.state.UserList.setValue(kErrorKey, error);
    util::LogSessionStartupFailed(o.module.state.UserHYDWID, s.id(), s.remoteAddress(), error);
    s.terminate(error);
  }
}

void LoadTSRPage(SessionObjects& o) {
  pages::PreviewScrollBox(o.host, o.module.TSRPageName, true);
}

}  // namespace torvan::server
