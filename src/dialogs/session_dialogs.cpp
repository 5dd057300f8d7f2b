/*
 * Creates the session's windows on demand and returns the same object on later calls. A window
 * that is never asked for is never built, and state left in one, such as its size, carries over to
 * its next use.
 */
#include "dialogs/session_dialogs.h"

#include "pages/pages_host.h"

namespace torvan::dialogs {

SessionDialogs::SessionDialogs(webui::WebSession& web, logic::SessionState& state,
                               pages::PagesHost* pages)
    : web_(web), state_(state), pages_(pages) {}

SessionDialogs::~SessionDialogs() = default;

TMyMessageDlg& SessionDialogs::MessageDlg() {
  if (!message_) message_ = std::make_unique<TMyMessageDlg>(web_, state_);
  return *message_;
}

TGpsInfoDlg& SessionDialogs::GpsInfoDlg() {
  if (!gps_) gps_ = std::make_unique<TGpsInfoDlg>(web_);
  return *gps_;
}

TMyMsgForm& SessionDialogs::WebView() {
  if (!webView_) webView_ = std::make_unique<TMyMsgForm>(web_, state_);
  return *webView_;
}

TDictionaryForm& SessionDialogs::Dictionary() {
  if (!dictionary_) dictionary_ = std::make_unique<TDictionaryForm>(web_, state_, pages_);
  return *dictionary_;
}

TShareData_UniForm& SessionDialogs::ShareValues() {
  if (!shareValues_) shareValues_ = std::make_unique<TShareData_UniForm>(web_, state_);
  return *shareValues_;
}

TPublicForm& SessionDialogs::PublicForm() {
  if (!public_) {
    // A session with pages shares the page side's fields, so page commands act on this window.
    // Otherwise a private state is made first; it is declared before public_ and so outlives it,
    // which matters because the TPublicForm destructor still writes to the state.
    if (!pages_ && !ownPublicState_) ownPublicState_ = std::make_unique<pages::PublicWindowState>();
    pages::PublicWindowState& s = pages_ ? pages_->Pages().publicWindow : *ownPublicState_;
    public_ = std::make_unique<TPublicForm>(web_, s);
  }
  return *public_;
}

}  // namespace torvan::dialogs
