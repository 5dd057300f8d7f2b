#include "server/app_opening.h"

#include "logic/run.h"
#include "pages/loader.h"
#include "pages/page_definition.h"
#include "server/session_objects.h"
#include "server/startup.h"
#include "server/theme_registry.h"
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
    o.dialogs.PublicForm();
    for (auto& info : pg.ScrollBoxInfo) info.IfUse = 0;
    pg.NowLoadPageCount = 0;
  }
  st.UserList.setValue("Start", "4");
  st.UserList.setValue("Show", "Load Application MainPage...");
  s.addJavaScript(kStartEventLine);
}

void OpenStep4(webui::WebSession& s, SessionObjects& o) {
  auto& m = o.module;
  auto& st = m.state;
  auto& pg = o.form.pages;
  const std::string& name = m.RaizeShowPageName;
  std::string error;
  try {
    pages::PageDefinition page(pages::GetADudiviRevu(o.host, name, pages::kPageTypePage));
    pages::EnsureSectioned(page);
    if (name.empty() || page.controlProperty("Body", "OutSideOpenPage") != "1") {
      error = name + "不可打开的页面，非法用户！系统终止";
    } else {
      m.TSRPageName = page.controlProperty("Body", "TSRPageName");
      st.IfLogin = true;
      st.FrameList.clear();
      int slot = name != m.TSRPageName ? 1 : 0;
      pg.OpenListBox[static_cast<std::size_t>(slot)] = std::move(page);
      pages::SetScrollBox(pg, slot, name, 2);
      auto* container = pg.OpenScrollBox[static_cast<std::size_t>(slot)];
      pages::CreateMyWebPage(o.host, std::to_string(slot), *container,
                             pg.OpenListBox[static_cast<std::size_t>(slot)], false);
      logic::RResult r = logic::ExecLogicalSQLString(
          o.host, &pg.OpenListBox[static_cast<std::size_t>(slot)].lines(), container, slot, "Body",
          logic::kModeOpen);
      if (!r.Id) error = "页面 " + name + " 创建时有逻辑错误 " + r.Info;
      if (slot == 1 && !m.TSRPageName.empty())
        s.addJavaScript("ajaxRequest(MainForm.window,'LoadTSRPage',[]);");
    }
  } catch (const std::exception& e) {
    error = "页面 " + name + " 打开时出错: " + e.what();
  }
  if (o.form.SysBar) o.form.SysBar->setVisible(false);
  if (!error.empty()) {
    st.UserList.setValue(kErrorKey, error);
    s.terminate(error);
  }
}

void LoadTSRPage(SessionObjects& o) {
  pages::PreviewScrollBox(o.host, o.module.TSRPageName, true);
}

}  // namespace torvan::server
