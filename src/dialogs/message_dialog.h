#pragma once
// TMyMessageDlg: the session's message dialog — a plain message, an HTML page or an OK/Cancel
// confirmation, optionally closing itself after a countdown ("GoCloseTime" ticks). OK and Cancel
// answer the waiting script with "MessageDlgButton" on the main page.

#include <string>
#include <string_view>

namespace torvan::logic {
struct SessionState;
}  // namespace torvan::logic

namespace torvan::webui {
class TUniButton;
class TUniHTMLFrame;
class TUniLabel;
class TUniPanel;
class WebSession;
class Window;
}  // namespace torvan::webui

namespace torvan::dialogs {

class TMyMessageDlg {
 public:
  // Builds the (hidden) window "MyMessageDlg" in the session.
  TMyMessageDlg(webui::WebSession& web, logic::SessionState& state);
  TMyMessageDlg(const TMyMessageDlg&) = delete;
  TMyMessageDlg& operator=(const TMyMessageDlg&) = delete;

  // Shows the dialog: DlgType 0 message, 1 the HTML file of UIPicture (with "@SystemUrl"
  // replaced), 2 confirmation; the size applies when both texts are integers; a close time of 1
  // or more starts the countdown.
  void MyMessageDlgShow(std::string_view InfoStr, std::string_view HTMLFileName,
                        std::string_view DlgHeigh, std::string_view DlgWidth, int DlgType,
                        int DlgAutoCloseTime);

  // The key of the script waiting for the answer (kept in the session state, written by the
  // confirmation command).
  const std::string& PageNameAndControlName() const;
  int CloseTime() const { return closeTime_; }

  webui::Window& window() { return *window_; }
  webui::TUniPanel& textPanel() { return *text_; }
  webui::TUniHTMLFrame& htmlFrame() { return *html_; }
  webui::TUniButton& closeButton() { return *close_; }
  webui::TUniButton& okButton() { return *ok_; }
  webui::TUniButton& cancelButton() { return *cancel_; }
  webui::TUniLabel& countdownLabel() { return *countdown_; }

 private:
  void Answer(std::string_view button);
  void Tick();

  webui::WebSession& web_;
  logic::SessionState& state_;
  webui::Window* window_;
  webui::TUniPanel* text_;
  webui::TUniHTMLFrame* html_;
  webui::TUniButton* close_;
  webui::TUniButton* ok_;
  webui::TUniButton* cancel_;
  webui::TUniLabel* countdown_;
  int closeTime_ = 0;
};

}  // namespace torvan::dialogs
