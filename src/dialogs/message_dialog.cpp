/*
 * Runs one reusable message window in three forms: text, an HTML page or a confirmation.
 * MyMessageDlgShow picks the form, the size and the countdown, then shows the window. The
 * countdown is driven by the browser: a script sends "GoCloseTime", onAjax hands it to Tick, and
 * Tick schedules the next one. closeTime_ holds the ticks left, and 0 means that no countdown
 * runs. OK and Cancel go through Answer, which closes the window and reports to the main page.
 */
#include "dialogs/message_dialog.h"

#include "controls/commands/command_common.h"
#include "controls/commands/html_report.h"
#include "controls/commands/js_literal.h"
#include "dialogs/window_style.h"
#include "logic/session_state.h"
#include "util/items.h"
#include "util/paths.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/session.h"
#include "webui/window.h"

namespace torvan::dialogs {

namespace {

// `role` tells the browser which button Enter ("tv-dlg-ok") and Escape ("tv-dlg-cancel",
// "tv-dlg-close") press; every dialog button shares the look of the client's own boxes.
webui::TUniButton& DialogButton(webui::Window& w, const char* caption, int left, int width,
                                const char* role) {
  auto& b = w.create<webui::TUniButton>();
  // Positions are for the initial window of 267 by 336. The right and bottom anchors keep the
  // distance to that corner when MyMessageDlgShow changes the size.
  b.setBounds(left, 296, width, 28);
  b.setAnchors(webui::kAnchorRight | webui::kAnchorBottom);
  b.setCaption(caption);
  b.setCursor("pointer");
  b.setStyleClass(std::string("tv-dlg-btn ") + role);
  detail::SetDialogFont(b, 16);
  return b;
}

}  // namespace

TMyMessageDlg::TMyMessageDlg(webui::WebSession& web, logic::SessionState& state)
    : web_(web), state_(state) {
  window_ = &web.createWindow("MyMessageDlg");
  window_->setCaption("提示");
  window_->setWidth(267);
  window_->setHeight(336);
  window_->setColor(detail::kWhite);
  window_->setClosable(false);

  text_ = &window_->create<webui::TUniPanel>();
  text_->setBounds(2, 5, 261, 284);
  text_->setAnchors(detail::kAllAnchors);
  text_->setBorder(false);
  text_->setTextAlign(webui::TextAlign::Left);
  detail::SetDialogFont(*text_, 17);

  // Covers nearly the same area as text_, so whoever shows one of the two must hide the other.
  html_ = &window_->create<webui::TUniHTMLFrame>();
  html_->setBounds(1, 6, 259, 282);
  html_->setAnchors(detail::kAllAnchors);

  // Close and Cancel share one place, which works because showButtons never shows both.
  close_ = &DialogButton(*window_, "关闭", 184, 65, "tv-dlg-close");
  ok_ = &DialogButton(*window_, "确认", 115, 64, "tv-dlg-ok");
  cancel_ = &DialogButton(*window_, "取消", 184, 65, "tv-dlg-cancel");
  for (webui::TUniButton* b : {ok_, cancel_}) {
    b->setVisible(false);
    b->setMask(webui::ScreenMask{true, "正在加载中,请稍候...", true, false});
  }

  countdown_ = &window_->create<webui::TUniLabel>();
  countdown_->setBounds(8, 301, 160, 16);
  detail::SetDialogFont(*countdown_, 12, detail::kGrey);
  countdown_->setVisible(false);

  close_->on("click", [this](webui::EventArgs&) { window_->close(); });
  ok_->on("click", [this](webui::EventArgs&) { Answer("mrOK"); });
  cancel_->on("click", [this](webui::EventArgs&) { Answer("mrCANCEL"); });
  // The name must match the one in the scripts sent by MyMessageDlgShow and Tick, or the countdown
  // stands still.
  window_->onAjax = [this](webui::EventArgs& e) {
    if (e.name == "GoCloseTime") Tick();
  };
  // Closing by the countdown or the close button answers nothing.
  window_->onClose = [this](webui::EventArgs&) { closeTime_ = 0; };
}

const std::string& TMyMessageDlg::PageNameAndControlName() const {
  return state_.MessageDlgPageNameAndControlName;
}

void TMyMessageDlg::MyMessageDlgShow(std::string_view InfoStr, std::string_view HTMLFileName,
                                     std::string_view DlgHeigh, std::string_view DlgWidth,
                                     int DlgType, int DlgAutoCloseTime) {
  auto showButtons = [this](bool confirmation) {
    close_->setVisible(!confirmation);
    ok_->setVisible(confirmation);
    cancel_->setVisible(confirmation);
  };
  // The window keeps its state between calls, so each case sets the visibility of both content
  // controls and of the buttons. An unknown type changes none of this and shows the window with
  // its former content.
  switch (DlgType) {
    case 0:
    case 2:
      html_->setVisible(false);
      text_->setVisible(true);
      text_->setCaption(std::string(InfoStr));
      showButtons(DlgType == 2);
      break;
    case 1: {
      showButtons(false);
      // The joined path serves only the "not found" text; the reading below gets the folder and
      // the relative name separately.
      const std::string full = state_.SystemPath + "/UIPicture/" + std::string(HTMLFileName);
      const auto bytes =
          util::ReadFileInside(state_.SystemPath, "UIPicture/" + std::string(HTMLFileName));
      if (bytes) {
        html_->setVisible(true);
        text_->setVisible(false);
        html_->setHtml(
            util::ReplacedText(controls::TemplateFileText(*bytes), "@SystemUrl", state_.SystemUrl));
      } else {
        html_->setVisible(false);
        text_->setVisible(true);
        text_->setCaption("没有找到显示文件:" + full);
      }
      break;
    }
    default:
      break;
  }
  const auto h = util::TryStrToInt(DlgHeigh);
  const auto w = util::TryStrToInt(DlgWidth);
  // If either text is not an integer, neither is applied and the window keeps the size of the
  // previous showing.
  if (h && w) {
    window_->setHeight(static_cast<int>(*h));
    window_->setWidth(static_cast<int>(*w));
  }
  closeTime_ = DlgAutoCloseTime;
  window_->showModal();
  if (closeTime_ < 1) {
    countdown_->setVisible(false);
  } else {
    // Empties the label first, so that the last number of an earlier countdown does not show until
    // the first tick arrives.
    countdown_->setCaption({});
    countdown_->setVisible(true);
    web_.addJavaScript("ajaxRequest(MyMessageDlg.window,'GoCloseTime',[]);");
  }
}

void TMyMessageDlg::Tick() {
  // A tick left over from an earlier countdown (or after the dialog was closed) must not start
  // a countdown that never reaches 0.
  if (closeTime_ < 1 || !window_->visible()) return;
  // The first tick is requested without delay. A close time of 3 therefore shows 2 at once, 1 a
  // second later, and closes another second after that; a close time of 1 closes at the first
  // tick.
  --closeTime_;
  if (closeTime_ == 0) {
    window_->close();
    return;
  }
  countdown_->setCaption(std::to_string(closeTime_) + " 秒后关闭窗口");
  // Each tick asks for just one successor, so the countdown ends simply by not sending this script
  // again.
  web_.addJavaScript("setTimeout(\"ajaxRequest(MyMessageDlg.window,'GoCloseTime',[]);\",1000);");
}

void TMyMessageDlg::Answer(std::string_view button) {
  closeTime_ = 0;
  window_->close();
  // The main page receives one text such as "OkOrCancel=mrOK;" followed by the key of the waiting
  // script. The key is read from the session state at the moment of the click.
  web_.addJavaScript(
      "ajaxRequest(MainForm.window,'MessageDlgButton',['OkOrCancel=" + std::string(button) + ";" +
      controls::JsLiteral(PageNameAndControlName()) + "']);");
}

}  // namespace torvan::dialogs
