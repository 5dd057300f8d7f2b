#pragma once
// A page whose buttons Lock and Unlock run LockUnLockTable on the table "Orders" and count the
// outcome in the labels Free and Busy: what the lock tests of one and of several runtimes click.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "support/browser_session.h"

namespace torvan::testing {

// Lock and Unlock count their outcome in the labels Free and Busy.
inline std::string Button(const std::string& name, int y, const std::string& operation) {
  return "<Control_" + name + ">\r\nStart=20<c>" + std::to_string(y) + "<c>9<c>100<c>30<c><c>" +
         name + "\r\nExecLogical=OnlyLogical\r\nExecLogical.SQLString1=LockUnLockTable(" +
         operation + ";Orders;3600;2;3)\r\nExecLogical.SQLString2=Calculated(@Free+1;Free;0;)\r\n"
         "ExecLogical.SQLString3=Calculated(@Busy+1;Busy;0;)\r\n</Control_" + name + ">\r\n";
}

inline const std::string kLockPage =
    "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nFree=Control\r\nBusy=Control\r\n"
    "Lock=Control\r\nUnlock=Control\r\n</Controls>\r\n<Control_Body>\r\nOutSideOpenPage=1\r\n"
    "</Control_Body>\r\n<Control_Free>\r\nStart=20<c>30<c>8<c>200<c>30<c><c>0\r\n</Control_Free>\r\n"
    "<Control_Busy>\r\nStart=20<c>60<c>8<c>200<c>30<c><c>0\r\n</Control_Busy>\r\n" +
    Button("Lock", 100, "0") + Button("Unlock", 140, "1");

inline std::string IdOf(const BrowserSession& s, const std::string& name) {
  for (const auto& op : s.history())
    if (op["op"] == "create" && op["p"].value("name", "") == name) return op["id"];
  throw std::runtime_error("no control " + name);
}

// Clicks the button (through `port`, a runtime or a proxy before it) and tells which list the
// command installed: "free", "busy" or "none".
inline std::string ClickLockButton(int port, const BrowserSession& s, const std::string& button) {
  nlohmann::json rq = {{"s", s.id()}, {"w", "w0"}, {"c", IdOf(s, button + "_1")}, {"e", "click"},
                       {"p", nlohmann::json::array()}, {"v", nlohmann::json::object()}};
  HttpReply r = HttpCall(port, "POST", "/x/event", rq.dump(), "application/json",
                         {{"X-Torvan-Session", s.id()}});
  auto j = nlohmann::json::parse(r.body, nullptr, false);
  if (j.is_discarded() || !j.contains("ops")) throw std::runtime_error("bad reply: " + r.body);
  std::string outcome = "none";
  for (const auto& op : j["ops"]) {
    if (op["op"] != "set" || !op["p"].contains("caption")) continue;
    if (op["id"] == IdOf(s, "Free_1")) outcome = outcome == "none" ? "free" : "both";
    if (op["id"] == IdOf(s, "Busy_1")) outcome = outcome == "none" ? "busy" : "both";
  }
  return outcome;
}

}  // namespace torvan::testing
