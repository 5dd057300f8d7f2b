/*
 * Shows rows in a modal list window and writes the fields of the clicked row into page controls.
 * Show keeps the request and fills the list; a click on a row leads to Choose, which passes the
 * row and the kept request to WriteDictionaryChoice and then closes the window. The window is
 * built on the first Show and used again afterwards, so Placement::Keep leaves it at the size the
 * previous request gave it.
 */
#include "data/commands/dictionary_picker.h"

#include "controls/values.h"
#include "logic/session_state.h"
#include "pages/pages_host.h"
#include "util/items.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/session.h"
#include "webui/window.h"

namespace torvan::datacmds {

// The nth control name is paired with the nth field position. With names "Edit1,Edit2", positions
// "2,1" and the row "01--North", Edit1 receives "North" and Edit2 receives "01". The first empty
// name ends the loop, so names after a gap as in "A,,B" are not reached.
void WriteDictionaryChoice(pages::PagesHost& host, const DictionaryRequest& request,
                           std::string_view row) {
  for (int a = 1;; ++a) {
    const std::string name = util::GetItem(request.ControlNameList, ",", a);
    if (name.empty()) break;
    // A missing or non-numeric position falls back to 1, the row's first field.
    const int b = util::StrToIntDef(util::GetItem(request.ReturnNumList, ",", a), 1);
    controls::SetMyCreateControlValueEx(host, util::GetItem(row, "--", b), name,
                                        request.PageCount);
  }
  const logic::SessionState& s = host.Logic().Session();
  const std::string control = s.ShareValueData.value("System_RunTime_Use_ControlName");
  if (!control.empty()) {
    host.Logic().AddJavaScript(
        "ajaxRequest(MainForm.window,'GetDataToDictionary',['System_RunTime_Use_ControlName=" +
        control + "','" + "System_RunTime_Use_PageCount=" +
        s.ShareValueData.value("System_RunTime_Use_PageCount") + "'],true);");
  }
}

void DictionaryPicker::Show(webui::WebSession& session, const DictionaryRequest& request) {
  // The click arrives in a later event, so Choose needs the request kept here.
  request_ = request;
  if (window_ == nullptr) {
    window_ = &session.createWindow("DictionaryForm");
    window_->setWidth(253);
    window_->setHeight(328);
    list_ = &window_->create<webui::TUniListBox>();
    list_->setName("UniListBox1");
    list_->setBounds(0, 0, 253, 302);
    list_->addClientEvent(
        "afterrender=function afterrender(sender, eOpts)\r\n{\r\n  $(\"#\"+sender.id).find(\"span\")"
        ".find(\"div\").find(\"div\").css({borderWidth:'0px',borderStyle:'none'});\r\n}");
    // The handlers capture this, so the picker must outlive the events of its window.
    list_->on("click", [this](webui::EventArgs&) { Choose(list_->itemIndex()); });
    closeBar_ = &window_->create<webui::TUniPanel>();
    closeBar_->setName("UniPanel1");
    closeBar_->setBounds(0, 302, 253, 26);
    closeBar_->setColor(0xFFFFFF);
    closeBar_->setCaption("关闭");
    closeBar_->setBorder(false);
    closeBar_->on("click", [this](webui::EventArgs&) { Close(); });
  }
  list_->setItems(request.rows);
  // No row starts out selected; Choose ignores the index -1.
  list_->setItemIndex(-1);
  const logic::SessionState& s = host_.Logic().Session();
  switch (request.placement) {
    case DictionaryRequest::Placement::Maximized:
      // A main window size of 0 leaves the picker's current size in place.
      if (s.MainWidth > 0) window_->setWidth(s.MainWidth);
      if (s.MainHeight > 0) window_->setHeight(s.MainHeight);
      break;
    case DictionaryRequest::Placement::Centred:
    case DictionaryRequest::Placement::AtAnchor:
      // Windows are placed by the browser (centred); the anchored position is not offered.
      window_->setWidth(request.width);
      window_->setHeight(request.height);
      break;
    case DictionaryRequest::Placement::Keep:
      break;
  }
  // The layout follows the final window size, so it has to come after the switch. At 100 by 200
  // the list is 174 high and the close bar takes the last 26.
  list_->setBounds(0, 0, window_->width(), window_->height() - 26);
  closeBar_->setBounds(0, window_->height() - 26, window_->width(), 26);
  window_->showModal();
}

// An index outside the list is ignored and leaves the window open.
void DictionaryPicker::Choose(int index) {
  if (list_ == nullptr || index < 0 || static_cast<std::size_t>(index) >= list_->items().size()) {
    return;
  }
  const std::string row = list_->items()[static_cast<std::size_t>(index)];
  WriteDictionaryChoice(host_, request_, row);
  Close();
}

void DictionaryPicker::Close() {
  if (window_ != nullptr) window_->close();
}

}  // namespace torvan::datacmds
