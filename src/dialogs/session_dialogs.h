#pragma once
// The auxiliary windows of one browser session, each created on first use and kept until the
// session ends. The main page object owns one SessionDialogs and forwards to it (the message
// dialog of the interface commands, the share-value window of the interpreter, the public window
// of the page commands, the picker of the dictionary command, the wait box of the location
// commands, the web view of the web-view command).

#include <memory>
#include <string_view>

#include "dialogs/aux_windows.h"
#include "dialogs/message_dialog.h"
#include "dialogs/public_window.h"

namespace torvan::dialogs {

class SessionDialogs {
 public:
  // pages may be null (a session without pages: the picker then writes share names only, and
  // the public window keeps its fields in a state of its own).
  SessionDialogs(webui::WebSession& web, logic::SessionState& state, pages::PagesHost* pages);
  ~SessionDialogs();
  SessionDialogs(const SessionDialogs&) = delete;
  SessionDialogs& operator=(const SessionDialogs&) = delete;

  TMyMessageDlg& MessageDlg();
  TGpsInfoDlg& GpsInfoDlg();
  TMyMsgForm& WebView();
  TDictionaryForm& Dictionary();
  TShareData_UniForm& ShareValues();
  // Also fills the page state's public-window fields (window and container) when created.
  TPublicForm& PublicForm();

  void MyMessageDlgShow(std::string_view InfoStr, std::string_view HTMLFileName,
                        std::string_view DlgHeigh, std::string_view DlgWidth, int DlgType,
                        int DlgAutoCloseTime) {
    MessageDlg().MyMessageDlgShow(InfoStr, HTMLFileName, DlgHeigh, DlgWidth, DlgType,
                                  DlgAutoCloseTime);
  }

 private:
  webui::WebSession& web_;
  logic::SessionState& state_;
  pages::PagesHost* pages_;
  // The public window's fields when there is no page side to keep them (made with the window).
  std::unique_ptr<pages::PublicWindowState> ownPublicState_;
  std::unique_ptr<TMyMessageDlg> message_;
  std::unique_ptr<TGpsInfoDlg> gps_;
  std::unique_ptr<TMyMsgForm> webView_;
  std::unique_ptr<TDictionaryForm> dictionary_;
  std::unique_ptr<TShareData_UniForm> shareValues_;
  std::unique_ptr<TPublicForm> public_;
};

}  // namespace torvan::dialogs
