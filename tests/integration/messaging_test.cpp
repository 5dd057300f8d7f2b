// The outside-service commands in a real runtime: a click runs a script that fetches from the HTTP
// stand-in, sends a short message to the UDP stand-in (the SMS host and port are settings), draws
// a QR code and opens the web view.

#include <gtest/gtest.h>

#include "integration/runtime_stack.h"
#include "support/browser_session.h"
#include "unit/messaging/standins.h"

namespace torvan::testing {
namespace {

std::string Page(const StandIn& http) {
  return "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nReply=Control\r\n"
         "Sms=Control\r\nQr=Control\r\nGo=Control\r\n</Controls>\r\n"
         "<Control_Body>\r\nOutSideOpenPage=1\r\n</Control_Body>\r\n"
         "<Control_Reply>\r\nStart=10<c>10<c>1<c>200<c>30\r\n</Control_Reply>\r\n"
         "<Control_Sms>\r\nStart=10<c>50<c>1<c>200<c>30\r\n</Control_Sms>\r\n"
         "<Control_Qr>\r\nStart=10<c>90<c>2<c>120<c>120\r\n</Control_Qr>\r\n"
         "<Control_Go>\r\nStart=10<c>220<c>9<c>100<c>30<c><c>Go\r\nExecLogical=OnlyLogical\r\n"
         "ExecLogical.SQLString1=ExecHttpRequest(Reply;" + http.url("/reply?body=hello") + ";)\r\n"
         "ExecLogical.SQLString2=SendSMS(a;b;c)\r\n"
         "ExecLogical.SQLString3=WriteInfoToControl(Sms;@ShareValue[5])\r\n"
         "ExecLogical.SQLString4=CreateEWM(TORVAN;Qr;1)\r\n"
         "ExecLogical.SQLString5=UseMsg(" + http.url("/echo") + ")\r\n"
         "</Control_Go>\r\n";
}

std::string IdOf(const BrowserSession& s, const std::string& name) {
  for (const auto& op : s.history())
    if (op["op"] == "create" && op["p"].value("name", "") == name) return op["id"];
  throw std::runtime_error("no control " + name);
}

// The last value a property was given in these ops, by control id.
std::string Prop(const nlohmann::json& ops, const std::string& id, const std::string& prop) {
  std::string v;
  for (const auto& op : ops)
    if (op.value("id", "") == id && op.contains("p") && op["p"].contains(prop)) v = op["p"][prop];
  return v;
}

TEST(MessagingInRuntime, AClickFetchesSendsDrawsAndOpensTheWebView) {
  TempDir dir;
  DataServerProcess data;
  StandIn http(kHttpEchoBin), udp(kUdpEchoBin);
  CreateSystemTables(data, "");
  StorePage(data, "MainPage", Page(http));
  WriteFile(dir.path() / "apps.ini", DirectoryEntry("demo", data.port));
  DirectoryProcess directory((dir.path() / "apps.ini").string());
  RuntimeProcess runtime(dir, "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory.port) +
                                  "\r\nSmsPort=" + std::to_string(udp.port) +
                                  "\r\nUdpReplyTimeout=3000\r\n");
  BrowserSession s(runtime.port, "HYDWID=demo");
  s.reportScreen(390, 844);
  s.follow();
  ASSERT_FALSE(s.ended()) << s.endHtml();

  nlohmann::json rq = {{"s", s.id()}, {"w", "w0"}, {"c", IdOf(s, "Go_1")}, {"e", "click"},
                       {"p", nlohmann::json::array()}, {"v", nlohmann::json::object()}};
  auto j = nlohmann::json::parse(HttpCall(runtime.port, "POST", "/x/event", rq.dump()).body);
  const auto& ops = j["ops"];
  EXPECT_EQ(Prop(ops, IdOf(s, "Reply_1"), "text"), "hello\r\n") << ops.dump();
  EXPECT_EQ(Prop(ops, IdOf(s, "Sms_1"), "text"), "0");
  EXPECT_TRUE(Prop(ops, IdOf(s, "Qr_1"), "url").starts_with("data:image/bmp;base64,"));
  bool webView = false, address = false;
  for (const auto& op : ops) {
    if (op["op"] == "window" && op.value("jsName", "") == "MyMsgForm" && op.value("visible", false))
      webView = true;
    if (op.contains("p") && op["p"].value("url", "") == http.url("/echo")) address = true;
  }
  EXPECT_TRUE(webView) << ops.dump();
  EXPECT_TRUE(address);
}

}  // namespace
}  // namespace torvan::testing
