#pragma once
// TCopyVYXSystemForm: the application-copy window of a session. A copy walks through four kinds
// of records (pages, table definitions, system settings, interface pictures), one record per
// browser round trip ("GoCopy", 100 ms apart), each kind listed from the source first and its
// target table emptied, with one progress bar per kind. Every read goes to the source and every
// write to the target; a step that cannot do its part ends the copy with a message naming the
// kind and the record, connects the session back to its own application and closes the window.

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"
#include "util/text_list.h"

namespace torvan::webui {
class TUniLabel;
class TUniProgressBar;
class WebSession;
class Window;
}  // namespace torvan::webui

namespace torvan::server {

class MainFormHost;

inline constexpr std::string_view kCopyWindow = "CopyVYXSystemForm";
inline constexpr std::string_view kCopyBroken = "复制中断 : ";

class TCopyVYXSystemForm {
 public:
  TCopyVYXSystemForm(MainFormHost& host, webui::WebSession& web);
  TCopyVYXSystemForm(const TCopyVYXSystemForm&) = delete;
  TCopyVYXSystemForm& operator=(const TCopyVYXSystemForm&) = delete;

  // Takes the source and target from UserList (as CopyVYXSystem left them), shows the window
  // modally and asks the browser for "StartCopy".
  void UniFormShow();
  // The window's events (public for the tests, which send them as the browser would).
  void StartCopy();
  void GoCopy();

  webui::Window& window() { return *window_; }
  webui::TUniProgressBar& bar(int phase) { return *bars_[phase]; }

  // Source and target application: id, data server, web server, connection string.
  std::string S_HYDWID, S_DS_IP, S_DS_Port, S_WEB_IP, S_WEB_Port, S_ConnectStr;
  std::string D_HYDWID, D_DS_IP, D_DS_Port, D_WEB_IP, D_WEB_Port, D_ConnectStr;
  int NowDo = 0;     // current phase, 1 … 8
  int NowDoNum = 0;  // index of the next record of the phase
  util::TextList SL;         // the record text being copied
  util::TextList CreateSql;  // the statement that re-creates a table
  std::string APageCount, AExecLogicalControl;

 private:
  void Listing(int phase);
  void CopyOne(int phase);
  void CopyPicture(const std::string& name);
  void ConnectBack();
  void Finish();
  void Break(const std::string& reason);
  void Next();
  util::Status Connect(bool target);
  std::vector<std::string> Query(const std::string& sql);

  MainFormHost& host_;
  webui::WebSession& web_;
  webui::Window* window_;
  webui::TUniLabel* sourceLabel_;
  webui::TUniLabel* targetLabel_;
  webui::TUniProgressBar* bars_[4];
  // The target application's database password: the target runtime's proof that this session
  // may write pictures into that application.
  std::string targetPassword_;
  bool startAwaited_ = false;  // shown, and "StartCopy" not yet received
  std::string where_;                        // the phase and record being worked on, for messages
  std::vector<std::string> keys_;            // the records of the phase, as listed
  std::vector<std::string> failedPictures_;  // pictures the target runtime did not copy
};

}  // namespace torvan::server
