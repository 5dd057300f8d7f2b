/*
 * Styles, fills, shows and hides the menu bar and the two status bars from one set of ExecMenu
 * values. Cmd_ExecMenu stores the page texts in the PageState, then either works on the bars at
 * once or sends the browser a script whose event returns through AjaxLoadScrollBoxAndStatueBar to
 * ApplyMenuSettings. The stored texts bridge the two requests, so the script carries only numbers.
 * In both cases ReCreateScrollBox and ReCreateStatueBar act by mode, and the modes that build end
 * in BuildBar.
 */
#include "pages/bars.h"

#include <exception>

#include "logic/host.h"
#include "logic/run.h"
#include "pages/loader.h"
#include "pages/pages_host.h"
#include "pages/walker.h"
#include "util/text.h"
#include "webui/control.h"

namespace torvan::pages {

namespace {

// True for the modes that make ExecMenu read a new page text. Mode 5 builds too, but from the text
// stored earlier.
bool Rebuilds(int mode) { return mode == 3 || mode == 4; }

// Builds a bar's page into it and runs the page's load logic (run mode 0).
void BuildBar(PagesHost& host, webui::Control& bar, const PageDefinition& page, int pageNumber,
              std::string_view failurePrefix) {
  PageContext ctx{host, host.Factories()};
  CreateControlToWindow(ctx, bar, bar, page, std::to_string(pageNumber));
  logic::RResult r = logic::ExecLogicalSQLString(host.Logic(), &page.lines(), static_cast<void*>(&bar),
                                                 pageNumber, kBodyName, logic::kModeClick);
  // A logic error only raises an alert; the controls created above stay in the bar.
  if (!r.Id) host.Logic().ShowAlert(std::string(failurePrefix) + r.Info);
}

}  // namespace

void ReCreateScrollBox(PagesHost& host, int UseSysScrollBox, int CDWZ, int CDKD, int CDYS,
                       const PageDefinition& PageFile) {
  webui::Control* bar = host.Pages().LeftSB;
  if (!bar) return;
  switch (UseSysScrollBox) {
    case 1: bar->setVisible(false); return;
    case 2: bar->setVisible(true); return;
    case 3:
    case 4:
      bar->setColor(CDYS);
      bar->setWidth(CDKD);
      // Any other position leaves the bar on the side it has.
      if (CDWZ == 0) bar->setAlign(webui::Align::Left);
      else if (CDWZ == 1) bar->setAlign(webui::Align::Right);
      // Empties the bar before BuildBar fills it again; mode 5 does not pass here.
      DeleteScrollBoxControl(host, *bar, -1, {});
      // Mode 3 hides a bar that was showing. This is set before the page's logic runs, so it can't
      // undo a visibility change made by that logic.
      bar->setVisible(UseSysScrollBox == 4);
      break;
    case 5: break;
    default: return;
  }
  BuildBar(host, *bar, PageFile, kMenuBarPage, "菜单栏创建时有逻辑错误 ");
}

void ReCreateStatueBar(PagesHost& host, int UseSysStatusBar, int ZTLWZ, int ZTLGD, int ZTLYS,
                       const PageDefinition& PageFile) {
  PageState& s = host.Pages();
  // A position of 2 (both) finds no bar here and does nothing, so callers split it into one call
  // with 0 and one with 1.
  webui::Control* bar = ZTLWZ == 0 ? s.TopPanel : ZTLWZ == 1 ? s.UniPanel1 : nullptr;
  if (!bar) return;
  int page = ZTLWZ == 0 ? kTopStatusBarPage : kBottomStatusBarPage;
  switch (UseSysStatusBar) {
    case 1: bar->setVisible(false); return;
    case 2: bar->setVisible(true); return;
    case 3:
    case 4:
      // A styling error is shown as a message and the rebuild goes on. If the colour fails, the
      // height is not set either.
      try {
        bar->setColor(ZTLYS);
        bar->setHeight(ZTLGD);
      } catch (const std::exception& e) {
        host.ShowMessage(e.what());
      }
      DeleteScrollBoxControl(host, *bar, -1, {});
      bar->setVisible(UseSysStatusBar == 4);
      break;
    case 5: break;
    default: return;
  }
  BuildBar(host, *bar, PageFile, page, "状态栏创建时有逻辑错误 ");
}

void ApplyMenuSettings(PagesHost& host, const MenuSettings& m) {
  PageState& s = host.Pages();
  ReCreateScrollBox(host, m.menuMode, m.menuPosition, m.menuWidth, m.menuColor, s.OpenListBoxScrollBox);
  if (m.statusPosition == 0 || m.statusPosition == 2)
    ReCreateStatueBar(host, m.statusMode, 0, m.statusHeight, m.statusColor, s.OpenListBoxTopStatueBar);
  if (m.statusPosition == 1 || m.statusPosition == 2)
    ReCreateStatueBar(host, m.statusMode, 1, m.statusHeight, m.statusColor, s.OpenListBoxStatueBar);
}

// The names must match those AjaxLoadScrollBoxAndStatueBar looks up. Only integers are inserted,
// so nothing needs quoting: a menu width of 105 becomes 'CDKD=105'.
std::string DeferredMenuScript(const MenuSettings& m) {
  auto n = [](int v) { return std::to_string(v); };
  return "ajaxRequest(MainForm.window,'AjaxLoadScrollBoxAndStatueBar',['CDExec=" + n(m.menuMode) +
         "','" + "CDWZ=" + n(m.menuPosition) + "','" + "CDKD=" + n(m.menuWidth) + "','" +
         "CDYS=" + n(m.menuColor) + "','" + "ZTLExec=" + n(m.statusMode) + "','" +
         "ZTLWZ=" + n(m.statusPosition) + "','" + "ZTLGD=" + n(m.statusHeight) + "','" +
         "ZTLYS=" + n(m.statusColor) + "'],true);";
}

void AjaxLoadScrollBoxAndStatueBar(PagesHost& host, const util::TextList& params) {
  MenuSettings d;
  auto v = [&](std::string_view name, int def) { return util::StrToIntDef(params.value(name), def); };
  // The values fill MenuSettings by position and are all int, so the compiler would not notice two
  // swapped ones. A mode that is not an integer becomes 0, which leaves its bar alone.
  MenuSettings m{v("CDExec", d.menuMode),      v("CDWZ", d.menuPosition),
                 v("CDKD", d.menuWidth),       v("CDYS", d.menuColor),
                 v("ZTLExec", d.statusMode),   v("ZTLWZ", d.statusPosition),
                 v("ZTLGD", d.statusHeight),   v("ZTLYS", d.statusColor)};
  ApplyMenuSettings(host, m);
}

// Command: ExecMenu(menumode;menupage;menuposition;menuwidth;menucolour;statusmode;statuspage;
//                   statusposition;statusheight;statuscolour;later)
// Arguments: menumode, statusmode - bar modes (1 hide, 2 show, 3 rebuild hidden, 4 rebuild and
//            show, 5 build again); menupage, statuspage - pages (control values substituted);
//            menuposition - 0 left, 1 right; menuwidth (105), menucolour (white);
//            statusposition - 0 top, 1 bottom, 2 both; statusheight (50), statuscolour (white);
//            later - "1" builds the bars in the following request
// Effect: styles, fills, shows or hides the menu bar and the status bars.
void Cmd_ExecMenu(logic::Run& run, std::string_view) {
  PagesHost* host = PagesOf(run);
  if (!host) return run.Fail(logic::NotAvailableMessage("pages"));
  PageState& s = host->Pages();
  MenuSettings d;
  auto num = [&](int n, int def) { return util::StrToIntDef(run.Arg(n), def); };
  // Arguments 2 and 7 are skipped here because they are the page names.
  MenuSettings m{num(1, d.menuMode),     num(3, d.menuPosition), num(4, d.menuWidth),
                 num(5, d.menuColor),    num(6, d.statusMode),   num(8, d.statusPosition),
                 num(9, d.statusHeight), num(10, d.statusColor)};
  std::string menuPage = run.SubstitutedArg(2);
  std::string statusPage = run.SubstitutedArg(7);
  bool later = run.Arg(11) == "1";

  // Stored even when the build is put off, because the following request takes the text from here.
  if (Rebuilds(m.menuMode)) s.OpenListBoxScrollBox.setText(GetADudiviRevu(*host, menuPage, kPageTypePage));
  if (!later)
    ReCreateScrollBox(*host, m.menuMode, m.menuPosition, m.menuWidth, m.menuColor,
                      s.OpenListBoxScrollBox);

  if (Rebuilds(m.statusMode)) {
    // When both bars rebuild from the same page, the text just read is reused instead of being
    // read again. With position 2 each status bar gets its own copy, which a later mode 5 can
    // build from.
    PageDefinition text = Rebuilds(m.menuMode) && menuPage == statusPage
                              ? s.OpenListBoxScrollBox
                              : PageDefinition(GetADudiviRevu(*host, statusPage, kPageTypePage));
    if (m.statusPosition == 0 || m.statusPosition == 2) s.OpenListBoxTopStatueBar = text;
    if (m.statusPosition == 1 || m.statusPosition == 2) s.OpenListBoxStatueBar = text;
  }

  if (later) {
    // Returning here leaves the status bars to the following request, as the check of later above
    // did for the menu bar.
    host->Logic().AddJavaScript(DeferredMenuScript(m));
    return;
  }
  if (m.statusPosition == 0 || m.statusPosition == 2)
    ReCreateStatueBar(*host, m.statusMode, 0, m.statusHeight, m.statusColor, s.OpenListBoxTopStatueBar);
  if (m.statusPosition == 1 || m.statusPosition == 2)
    ReCreateStatueBar(*host, m.statusMode, 1, m.statusHeight, m.statusColor, s.OpenListBoxStatueBar);
}

}  // namespace torvan::pages
