#pragma once
// The per-session fields and lists the interpreter reads and writes. The session module holds one
// SessionState per browser session; the interpreter keeps no session data of its own. All of it is
// used from the thread that serves the session's current request only, so it needs no lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/text_list.h"

namespace torvan::logic {

struct SessionState {
  // Nesting depth of runs; 0 between requests when every run ended normally.
  int IfRealSendWebSocket_EnterLogical = 0;

  // Saved positions of asynchronous loops: key + ".for_repeatHaveExecNum" / ".PageCount" /
  // ".OneLogicalOffset" (key = PageCount + "." + design name).
  util::TextList AjaxLogicalSQLString;
  // Order lists of waiting confirmation dialogs: key + ".MessageDlgButton.True" / ".Cancel" /
  // ".PageCount".
  util::TextList UserList;
  // Interrupted script (<ACopyControlLogical>) and its run state (<ALogicalExecSet>) of an
  // asynchronous copy, plus the copy settings the repeated-controls code keeps there.
  util::TextList FrameList;
  // The page definition of the control being repeated (and what it contains), built once per
  // CopyControl and used for every copy.
  util::TextList CopyControlFile;
  // Timer blocks "<name>" and push-channel blocks "<name_WebSocket>".
  util::TextList TimerLogicalList;
  // Push-channel messages waiting to be sent.
  util::TextList Web1SendInfoList;
  // List-view insertions are batched while IfLogin is on; IfLoginJSList holds them.
  bool IfLogin = false;
  util::TextList IfLoginJSList;

  // Share values 1-20 that were set, as (number, value); use ShareValue()/SetShareValue(). A
  // session sets only a few of the twenty, so the others take no room.
  std::vector<std::pair<int, std::string>> ShareValueList;
  // The share list: name=value lines, names without regard to case, first wins.
  util::TextList ShareValueData;

  // Key the confirmation dialog puts after the ";" of its request (PageCount + "." + name).
  std::string MessageDlgPageNameAndControlName;

  // Session identity and paths read by the macros.
  std::string UserId;          // @ID
  std::string UserHYDWID;      // @HYDWID
  std::string GetValue1Data;   // @UrlParaValue1
  std::string GetValue2Data;   // @UrlParaValue2
  std::string SystemPath;      // @SystemPath: the application folder (error files go to its TEMP)
  std::string SystemUrl;       // @SystemUrl
  std::string DataConnectString;  // @DataConnectString

  // Session extension on time-out in milliseconds (ExitApp "keep" / "break").
  std::int64_t SessionKeep = 0;

  // Fields of the main page object that the interpreter uses.
  std::string LogicalVarCh = ";";  // argument separator; set whenever a page is created
  bool IfDebug = false;            // step mode: every run stops after its first command
  int MainWidth = 0;               // @Width: the main page's current size in pixels
  int MainHeight = 0;              // @Height

  // Share value n (1-20); other numbers read as empty text and are not written.
  const std::string& ShareValue(int n) const {
    static const std::string kEmpty;
    for (const auto& [number, value] : ShareValueList)
      if (number == n) return value;
    return kEmpty;
  }
  void SetShareValue(int n, std::string_view value) {
    if (n < 1 || n > 20) return;
    for (auto& [number, old] : ShareValueList)
      if (number == n) {
        old = std::string(value);
        return;
      }
    ShareValueList.emplace_back(n, std::string(value));
  }
};

// Sets the separator from a page's "LogicalFunctionVarCh" value (";" when empty).
inline void SetLogicalVarCh(SessionState& session, std::string_view configValue) {
  session.LogicalVarCh = configValue.empty() ? std::string(";") : std::string(configValue);
}

}  // namespace torvan::logic
