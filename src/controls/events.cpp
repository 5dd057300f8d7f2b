/*
 * Carries browser events to the logic interpreter. Bind attaches a callback that passes the
 * sending control to RunHandler, which picks the work by Handler value and turns exceptions into
 * alerts. The two list box handlers prepare data from the selected item first and run the
 * control's logic last, so the script can use what they wrote. MyMusicPlayed is a separate entry
 * that runs logic by control name and page.
 */
#include "controls/events.h"

#include <exception>

#include "controls/values.h"
#include "logic/entry.h"
#include "logic/host.h"
#include "logic/macros.h"
#include "logic/run.h"
#include "pages/names.h"
#include "pages/page_state.h"
#include "pages/pages_host.h"
#include "util/items.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/event.h"

namespace torvan::controls {
namespace {

// The run-time name is split into design name and page, and the copy suffix is cut off, so
// repeated controls read the block of the control they were copied from. An unknown page gives an
// empty string.
std::string BlockProperty(pages::PagesHost& host, const webui::Control& c, std::string_view key) {
  std::string design;
  int page = -1;
  pages::GetDesignControlName(c.name(), design, page);
  const pages::PageDefinition* def = pages::ReturnStringList(host.Pages(), page);
  return def == nullptr ? std::string() : def->controlProperty(pages::CutCopySuffix(design), key);
}

int PageOf(const webui::Control& c) {
  std::string design;
  int page = -1;
  pages::GetDesignControlName(c.name(), design, page);
  return page;
}

void ListBoxExecLogical(pages::PagesHost& host, webui::Control& c) {
  auto* list = dynamic_cast<webui::TUniListBox*>(&c);
  if (list == nullptr) return;
  const int i = list->itemIndex();
  // Without a valid selection nothing is published and the logic does not run.
  if (i < 0 || static_cast<std::size_t>(i) >= list->items().size()) return;
  auto& session = host.Logic().Session();
  // Scripts see line numbers from 1, so the first item, index 0, is published as 1.
  logic::SetMyShareValue(session, "ShareList(VYX_LBCI)", std::to_string(i + 1));
  logic::SetMyShareValue(session, "ShareList(VYX_LBCS)", list->items()[static_cast<std::size_t>(i)]);
  logic::MyExecControlLogical(host.Logic(), c.name());
}

// Targets and column numbers are paired by position. With targets "Name,City", columns "2,3" and
// the item "7,Ann,Paris", "Ann" goes to Name and "Paris" to City. Columns are written one by one,
// so those before a bad column number stay written.
void ListBoxColDataToCompenont(pages::PagesHost& host, webui::Control& c) {
  const std::string targets = BlockProperty(host, c, "Compenontname");
  if (targets.empty()) {
    host.Logic().ShowAlert("没有找到存放数据的组件");
  } else if (auto* list = dynamic_cast<webui::TUniListBox*>(&c)) {
    const int i = list->itemIndex();
    if (i >= 0 && static_cast<std::size_t>(i) < list->items().size()) {
      const std::string& item = list->items()[static_cast<std::size_t>(i)];
      const std::string cols = BlockProperty(host, c, "Col");
      std::string ch = BlockProperty(host, c, "Ch");
      if (ch.empty()) ch.push_back(',');
      const int page = PageOf(c);
      for (int k = 1;; ++k) {
        const std::string target = util::GetItem(targets, ",", k);
        if (target.empty()) break;
        // A column that is not a number is the page's fault: the handler fails before the logic.
        const int column = logic::StrToIntStrict(util::GetItem(cols, ",", k));
        SetMyCreateControlValueEx(host, util::GetItem(item, ch, column), target, page);
      }
    }
  }
  // This also runs after the alert about missing targets and when no item is selected, unlike in
  // ListBoxExecLogical.
  logic::MyExecControlLogical(host.Logic(), c.name());
}

}  // namespace

void RunHandler(pages::PagesHost& host, webui::Control& c, Handler handler, webui::EventArgs* e) {
  // Handlers run at the top of a browser request: nothing may escape into the web UI layer.
  try {
    switch (handler) {
      case Handler::MyButtonOnNormalClick:
        logic::MyButtonOnNormalClick(host.Logic(), c.name());
        break;
      case Handler::MyExecControlLogical:
      case Handler::MyEditExecLogical:
      case Handler::MyEditOnKeypress:
      case Handler::MyCheckBoxClick:
      case Handler::MyImageClick:
        logic::MyExecControlLogical(host.Logic(), c.name());
        break;
      case Handler::MyListBoxExecLogical:
        ListBoxExecLogical(host, c);
        break;
      case Handler::MyListBoxColDataToCompenont:
        ListBoxColDataToCompenont(host, c);
        break;
      case Handler::MyUniDBGrid1CellClick:
        // The grid click needs the event's details, so a call to RunHandler without them does
        // nothing here.
        if (e != nullptr) host.GridCellClick(c, *e);
        break;
    }
  } catch (const std::exception& ex) {
    host.Logic().ShowAlert(ex.what());
  }
}

void Bind(pages::PagesHost& host, webui::Control& control, std::string event, Handler handler) {
  // The callback keeps only the host's address, so the host must outlive the control's event
  // binding. The control is taken from the event's sender each time, not captured.
  pages::PagesHost* h = &host;
  control.on(std::move(event), [h, handler](webui::EventArgs& e) {
    if (e.sender != nullptr) RunHandler(*h, *e.sender, handler, &e);
  });
}

void MyMusicPlayed(pages::PagesHost& host, std::string_view LC, std::string_view PC) {
  if (LC.empty()) return;
  // A page number that is not an integer fails this request only (the caller reports it).
  const int page = logic::StrToIntStrict(PC);
  logic::Host& logicHost = host.Logic();
  logic::RResult r = logic::ExecLogicalSQLString(logicHost, logicHost.PageControlList(page),
                                                 logicHost.PageContainer(page), page, LC,
                                                 logic::kModeClick);
  // A false Id marks failed logic, and Info carries the text to show; this path reports by result,
  // not by exception.
  if (!r.Id) logicHost.ShowAlert(r.Info);
}

}  // namespace torvan::controls
