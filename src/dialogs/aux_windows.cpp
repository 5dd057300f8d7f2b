/*
 * Builds the small modal windows of a session and carries out what a click in them means. The
 * constructors create a window and its controls through the web session and keep plain pointers
 * that these classes never delete. A caller fills a window through its setters or through the
 * session state, then calls Show. The share list steers part of this: it chooses the look of the
 * web view, supplies the lines of the shared-values view and names the follow-up script of the
 * picker.
 */
#include "dialogs/aux_windows.h"

#include "controls/commands/js_literal.h"
#include "controls/html_place.h"
#include "controls/values.h"
#include "dialogs/window_style.h"
#include "logic/macros.h"
#include "logic/session_state.h"
#include "util/items.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/session.h"
#include "webui/window.h"

namespace torvan::dialogs {

// Takes the browser's screen size, and for a dimension that is not yet known (0 or less) the main
// window's. When neither is positive the window keeps the size it had, so a window is never set to
// zero.
void Maximise(webui::WebSession& web, webui::Window& w) {
  const int width = web.screenWidth() > 0 ? web.screenWidth() : web.mainWindow().width();
  const int height = web.screenHeight() > 0 ? web.screenHeight() : web.mainWindow().height();
  if (width > 0) w.setWidth(width);
  if (height > 0) w.setHeight(height);
}

// --- location wait box --------------------------------------------------------------------------

TGpsInfoDlg::TGpsInfoDlg(webui::WebSession& web) {
  window_ = &web.createWindow("GpsInfoDlg");
  window_->setWidth(262);
  window_->setHeight(53);
  // With no close box and no click handler, nothing in this class ends the wait except a call of
  // Close().
  window_->setClosable(false);
  label_ = &window_->create<webui::TUniLabel>();
  label_->setBounds(44, 15, 210, 20);
  label_->setCaption("正在获取位置信息请稍候...");
  detail::SetDialogFont(*label_, 15);
}

void TGpsInfoDlg::SetText(std::string text) { label_->setCaption(std::move(text)); }
void TGpsInfoDlg::Show() { window_->showModal(); }
void TGpsInfoDlg::Close() { window_->close(); }

// --- web view -----------------------------------------------------------------------------------

TMyMsgForm::TMyMsgForm(webui::WebSession& web, logic::SessionState& state)
    : web_(web), state_(state) {
  window_ = &web.createWindow("MyMsgForm");
  window_->setClosable(false);
  bar_ = &window_->create<webui::TUniPanel>();
  bar_->setAlign(webui::Align::Top);
  bar_->setHeight(26);
  bar_->setBorder(false);
  bar_->setTextAlign(webui::TextAlign::Left);
  bar_->setColor(detail::kHighlight);
  bar_->setCursor("pointer");
  bar_->setCaption("＜返回退出");
  detail::SetDialogFont(*bar_, 15, detail::kWhite);
  frame_ = &window_->create<webui::TUniURLFrame>();
  frame_->setAlign(webui::Align::Client);
  picture_ = &window_->create<webui::TUniImage>();
  picture_->setBounds(0, 0, 25, 25);
  picture_->setCss("background:transparent;");
  picture_->setCursor("pointer");
  // A close symbol drawn as an inline picture, so that the window needs no file of its own.
  picture_->setUrl(
      "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 25 25'%3E"
      "%3Ccircle cx='12.5' cy='12.5' r='11' fill='%23000' fill-opacity='0.45'/%3E"
      "%3Cpath d='M8 8l9 9M17 8l-9 9' stroke='%23fff' stroke-width='2.5'/%3E%3C/svg%3E");
  picture_->setVisible(false);
  // Show makes just one of the bar and the picture visible, so both need a handler that closes the
  // window. The handlers capture this, so the form must outlive the events of its controls.
  bar_->on("click", [this](webui::EventArgs&) { window_->close(); });
  picture_->on("click", [this](webui::EventArgs&) { window_->close(); });
}

void TMyMsgForm::Show() {
  const bool pay = state_.ShareValueData.value("Pay_Url") == "1";
  bar_->setVisible(!pay);
  picture_->setVisible(pay);
  // The payment mark counts for one showing. It is cleared after being read, so the next Show has
  // the bar again unless "Pay_Url" is set to "1" once more.
  if (pay) state_.ShareValueData.setValue("Pay_Url", "");
  // A frame address is checked like a link's: a script address never runs in the page.
  frame_->setUrl(controls::SafeFrameUrl(state_.UserList.value("VYX_Picture_FilenameUrl")));
  // Sized at each Show, not in the constructor, because the form is reused and the screen size may
  // have become known or changed since.
  Maximise(web_, *window_);
  window_->showModal();
}

// --- dictionary picker --------------------------------------------------------------------------

TDictionaryForm::TDictionaryForm(webui::WebSession& web, logic::SessionState& state,
                                 pages::PagesHost* pages)
    : web_(web), state_(state), pages_(pages) {
  window_ = &web.createWindow("DictionaryForm");
  window_->setWidth(253);
  window_->setHeight(328);
  window_->setClosable(false);
  bar_ = &window_->create<webui::TUniPanel>();
  bar_->setAlign(webui::Align::Bottom);
  bar_->setHeight(26);
  bar_->setColor(detail::kWhite);
  bar_->setCaption("关闭");
  bar_->setCursor("pointer");
  list_ = &window_->create<webui::TUniListBox>();
  list_->setAlign(webui::Align::Client);
  list_->setCss("border:none;");
  // Runs in the browser once the list is drawn and removes the borders of the divs nested in its
  // span. The selector follows the rendered markup of the list, so it has to change together with
  // that markup.
  list_->addClientEvent(
      "afterrender=function afterrender(sender, eOpts)\r\n{\r\n  $(\"#\"+sender.id).find(\"span\")"
      ".find(\"div\").find(\"div\").css({borderWidth:'0px',borderStyle:'none'});\r\n}");
  list_->on("click", [this](webui::EventArgs&) { ChooseSelected(); });
  bar_->on("click", [this](webui::EventArgs&) { window_->close(); });
}

void TDictionaryForm::SetItems(std::vector<std::string> items) {
  list_->setItems(std::move(items));
  // Drops the selection, so that an index from the earlier items cannot pick a record of the new
  // ones.
  list_->setItemIndex(-1);
}

void TDictionaryForm::PlaceMaximised() {
  // -1 in both fields means that no position was asked for, which wipes the one a former PlaceAt
  // left in this reused window.
  left_ = top_ = -1;
  Maximise(web_, *window_);
}

void TDictionaryForm::PlaceCentred(int width, int height) {
  left_ = top_ = -1;
  window_->setWidth(width);
  window_->setHeight(height);
}

void TDictionaryForm::PlaceAt(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  window_->setWidth(width);
  window_->setHeight(height);
}

void TDictionaryForm::Show() { window_->showModal(); }

void TDictionaryForm::ChooseSelected() {
  const int index = list_->itemIndex();
  // Without a selection the index is -1: nothing is written and the window stays open, but the
  // follow-up request below is still considered.
  if (index >= 0 && static_cast<std::size_t>(index) < list_->items().size()) {
    const std::string& item = list_->items()[static_cast<std::size_t>(index)];
    // Walks both lists in step, counting from 1. With names "A,B", numbers "2" and the record
    // "x--y", A gets field 2, "y"; B has no number, falls back to field 1 and gets "x". The first
    // empty name ends the loop, so names after a gap as in "A,,B" are not reached.
    for (int a = 1;; ++a) {
      const std::string name = util::GetItem(ControlNameList, ",", a);
      if (name.empty()) break;
      const int field = util::StrToIntDef(util::GetItem(ReturnNumList, ",", a), 1);
      const std::string value = util::GetItem(item, "--", field);
      if (pages_ != nullptr) {
        controls::SetMyCreateControlValueEx(*pages_, value, name, PageCount);
      } else {
        logic::SetMyShareValue(state_, name, value);
      }
    }
    window_->close();
  }
  // Read after the record has been written, so the script that the main page is asked to run finds
  // the chosen values in place.
  const std::string control = state_.ShareValueData.value("System_RunTime_Use_ControlName");
  if (!control.empty()) {
    web_.addJavaScript(
        "ajaxRequest(MainForm.window,'GetDataToDictionary',['System_RunTime_Use_ControlName=" +
        controls::JsLiteral(control) + "','" + "System_RunTime_Use_PageCount=" +
        controls::JsLiteral(state_.ShareValueData.value("System_RunTime_Use_PageCount")) +
        "'],true);");
  }
}

// --- shared-values view -------------------------------------------------------------------------

TShareData_UniForm::TShareData_UniForm(webui::WebSession& web, logic::SessionState& state)
    : state_(state) {
  window_ = &web.createWindow("ShareData_UniForm");
  window_->setCaption("显示共享值");
  window_->setClosable(true);
  list_ = &window_->create<webui::TUniListBox>();
  list_->setAlign(webui::Align::Client);
  Maximise(web, *window_);
}

void TShareData_UniForm::Show() {
  list_->setItems(state_.ShareValueData.lines());
  // The window is reused, so its size is taken afresh. The session comes from the window because
  // this class keeps no reference to it.
  Maximise(window_->session(), *window_);
  window_->showModal();
}

}  // namespace torvan::dialogs
