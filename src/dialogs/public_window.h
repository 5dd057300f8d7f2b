#pragma once
// TPublicForm: the modal public window that shows a page (page number 99999) in a white scroll
// box. Its fields live in the page state (PublicWindowState) so that the page commands that open
// and close it see them; closing it asks the main page to run the script named there, once.

#include "pages/page_state.h"

namespace torvan::webui {
class TUniScrollBox;
class WebSession;
class Window;
}  // namespace torvan::webui

namespace torvan::dialogs {

class TPublicForm {
 public:
  // Builds the hidden window and plugs it and its container into state.
  TPublicForm(webui::WebSession& web, pages::PublicWindowState& state);
  ~TPublicForm() { state_.close = nullptr; }
  TPublicForm(const TPublicForm&) = delete;
  TPublicForm& operator=(const TPublicForm&) = delete;

  // Closes the window and runs the closing step (the script that opened it closes it this way).
  void Close();
  // The closing step: when ExecLogicalControlName is set, clears both fields and sends
  // "ExecLogical_AfterClosePulicForm" with them; otherwise nothing.
  void FormClose();

  webui::Window& window() { return *window_; }
  webui::TUniScrollBox& container() { return *box_; }
  pages::PublicWindowState& state() { return state_; }

 private:
  webui::WebSession& web_;
  pages::PublicWindowState& state_;
  webui::Window* window_;
  webui::TUniScrollBox* box_;
};

}  // namespace torvan::dialogs
