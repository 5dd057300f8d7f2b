#pragma once
// What the interface commands need from the session beyond the interpreter's and the page
// host's interfaces: the message dialog of the auxiliary windows. The main page object implements
// it (forwarding to the session's dialogs); the commands find it on the run's host by
// dynamic_cast, and a host without it makes the dialog forms of MyShowMessage fail with
// "not available".

#include <string_view>

#include "logic/host.h"

namespace torvan::controls {

class UiHost {
 public:
  virtual ~UiHost() = default;
  // MyMessageDlgShow: type 0 message, 1 HTML page of the UIPicture folder, 2 confirmation;
  // height and width apply when both are integers; a close time of 1 or more counts down.
  virtual void MyMessageDlgShow(std::string_view InfoStr, std::string_view HTMLFileName,
                                std::string_view DlgHeigh, std::string_view DlgWidth, int DlgType,
                                int DlgAutoCloseTime) = 0;
};

// The UiHost behind an interpreter host, or null.
inline UiHost* UiHostOf(logic::Host& host) { return dynamic_cast<UiHost*>(&host); }

}  // namespace torvan::controls
