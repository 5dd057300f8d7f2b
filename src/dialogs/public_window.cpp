/*
 * Builds the public window and hands its window, its scroll box and a way to close it to the
 * shared page state. Closing, by the close box or by Close(), leads to FormClose, which sends the
 * follow-up request to the main page.
 */
#include "dialogs/public_window.h"

#include "controls/commands/js_literal.h"
#include "dialogs/window_style.h"
#include "webui/controls.h"
#include "webui/session.h"
#include "webui/window.h"

namespace torvan::dialogs {

TPublicForm::TPublicForm(webui::WebSession& web, pages::PublicWindowState& state)
    : web_(web), state_(state) {
  window_ = &web.createWindow("PublicForm");
  window_->setCaption("公用窗口");
  window_->setWidth(377);
  window_->setHeight(378);
  // Pages shown here need not offer a close button of their own, so the window keeps its close
  // box.
  window_->setClosable(true);
  box_ = &window_->create<webui::TUniScrollBox>();
  box_->setName("PublicScrollBox");
  box_->setAlign(webui::Align::Client);
  box_->setColor(detail::kWhite);
  window_->onClose = [this](webui::EventArgs&) { FormClose(); };
  state_.window = window_;
  state_.container = box_;
  state_.close = [this] { Close(); };
}

void TPublicForm::Close() {
  // Closing may already reach FormClose through onClose. The direct call after it is harmless
  // then, because the name is empty by that time.
  window_->close();
  FormClose();
}

void TPublicForm::FormClose() {
  if (state_.ExecLogicalControlName.empty()) return;
  // Copied before the fields are cleared, since the request needs both values. Clearing them is
  // what limits the request to once per closing.
  const std::string page = state_.ExecLogicalPageCount;
  const std::string control = state_.ExecLogicalControlName;
  state_.ExecLogicalPageCount.clear();
  state_.ExecLogicalControlName.clear();
  web_.addJavaScript("ajaxRequest(MainForm.window,'ExecLogical_AfterClosePulicForm',['PageCount=" +
                     controls::JsLiteral(page) + "','" +
                     "ControlName=" + controls::JsLiteral(control) + "']);");
}

}  // namespace torvan::dialogs
