#pragma once
// The menu bar (left or right) and the top and bottom status bars: each holds an ordinary page
// built under its own page number, styled, filled, shown and hidden by the command ExecMenu,
// at once or in the following request ("AjaxLoadScrollBoxAndStatueBar").

#include <string>
#include <string_view>

#include "pages/page_definition.h"
#include "util/text_list.h"

namespace torvan::logic {
class Run;
}  // namespace torvan::logic

namespace torvan::pages {

class PagesHost;

// Bar modes: 1 hide, 2 show, 3 restyle + clear + build (hidden), 4 restyle + clear + show +
// build, 5 build without restyling; other values do nothing.
void ReCreateScrollBox(PagesHost& host, int UseSysScrollBox, int CDWZ, int CDKD, int CDYS,
                       const PageDefinition& PageFile);
// ZTLWZ 0: the top status bar, 1: the bottom one.
void ReCreateStatueBar(PagesHost& host, int UseSysStatusBar, int ZTLWZ, int ZTLGD, int ZTLYS,
                       const PageDefinition& PageFile);

// The values of one ExecMenu after defaults ("not an integer" gives the default).
struct MenuSettings {
  int menuMode = 0;
  int menuPosition = 0;
  int menuWidth = 105;
  int menuColor = 16777215;
  int statusMode = 0;
  int statusPosition = 0;
  int statusHeight = 50;
  int statusColor = 16777215;
};

// Steps that build: ReCreateScrollBox, then the status bars of statusPosition (0 top, 1 bottom,
// 2 top then bottom) with their stored page texts.
void ApplyMenuSettings(PagesHost& host, const MenuSettings& m);

// The "ajaxRequest(MainForm.window,'AjaxLoadScrollBoxAndStatueBar',[…],true);" line.
std::string DeferredMenuScript(const MenuSettings& m);

// Browser event "AjaxLoadScrollBoxAndStatueBar" with "CDExec", "CDWZ", "CDKD", "CDYS",
// "ZTLExec", "ZTLWZ", "ZTLGD", "ZTLYS" as name=value parameters.
void AjaxLoadScrollBoxAndStatueBar(PagesHost& host, const util::TextList& params);

// The logic command ExecMenu (documented at its definition).
void Cmd_ExecMenu(logic::Run& run, std::string_view text);

}  // namespace torvan::pages
