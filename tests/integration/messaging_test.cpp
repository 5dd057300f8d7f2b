// The outside-service commands in a real runtime: a click runs a script that fetches from the HTTP
// stand-in, sends a short message to the UDP stand-in (the SMS host and port are settings), draws
// a QR code and opens the web view; a slow service holds only the sessions that wait on it.

#include <gtest/gtest.h>

#include <chrono>

#include "integration/runtime_stack.h"
#include "support/browser_session.h"
#include "support/pending_request.h"
#include "unit/messaging/standins.h"

namespace torvan::testing {
namespace {

std::string Page(const StandIn& http) {
  return "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nReply=Control\r\n"
         "Sms=Control\r\nQr=Control\r\nGo=Control\r\nSlow=Control\r\n</Controls>\r\n"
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
         "</Control_Go>\r\n"
         "<Control_Slow>\r\nStart=10<c>260<c>9<c>100<c>30<c><c>Slow\r\nExecLogical=OnlyLogical\r\n"
         "ExecLogical.SQLString1=ExecHttpRequest(Reply;" + http.url("/slow?ms=60000") + ";)\r\n"
         "</Control_Slow>\r\n";
}

using std::chrono::milliseconds;
// Control ids are handed out by the server, so they are found through the create op that carries
// the run-time name. The first match wins, and create ops without a name are passed over.
std::string IdOf(const BrowserSession& s, const std::string& name) {
  for (const auto& op : s.history())
    if (op["op"] == "create" && op["p"].value("name", "") == name) return op["id"];
  throw std::runtime_error("no control " + name);
}

// The last value a property was given in these ops, by control id.
std::string Prop(const nlohmann::json& ops, const std::string& id, const std::string& prop) {
  std::string v;
  // There is no early exit: a later op overwrites an earlier one, so the result is the value the
  // control ends with. A property that was not set gives the same empty string as one set to
  // empty.
  for (const auto& op : ops)
    if (op.value("id", "") == id && op.contains("p") && op["p"].contains(prop)) v = op["p"][prop];
  return v;
}

class MessagingInRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSystemTables(data_, "");
    StorePage(data_, "MainPage", Page(http_));
    WriteFile(dir_.path() / "apps.ini", DirectoryEntry("demo", data_.port));
    directory_ = std::make_unique<DirectoryProcess>((dir_.path() / "apps.ini").string());
    // The slow-service test leans on HttpRequestTimeout: it must exceed the 4000 ms granted to the
    // fast click, stay under the 20000 ms granted to the slow ones, and end well before the 60000
    // ms asked of the slow address.
    runtime_ = std::make_unique<RuntimeProcess>(
        dir_, "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory_->port) +
                  "\r\nSmsPort=" + std::to_string(udp_.port) +
                  "\r\nUdpReplyTimeout=3000\r\nHttpRequestTimeout=8000\r\n");
  }

  std::unique_ptr<BrowserSession> Open() {
    auto s = std::make_unique<BrowserSession>(runtime_->port, "HYDWID=demo");
    s->reportScreen(390, 844);
    s->follow();
    // Throws because a fatal GoogleTest assertion cannot be used in a function that returns a
    // value; the end page's text becomes the failure message.
    if (s->ended()) throw std::runtime_error(s->endHtml());
    return s;
  }

  // Gives just the request body, so the same click can be posted directly or through a
  // PendingRequest.
  static std::string Click(const BrowserSession& s, const std::string& control) {
    return nlohmann::json{{"s", s.id()}, {"w", "w0"}, {"c", IdOf(s, control)}, {"e", "click"},
                          {"p", nlohmann::json::array()}, {"v", nlohmann::json::object()}}
        .dump();
  }

  TempDir dir_;
  DataServerProcess data_;
  StandIn http_{kHttpEchoBin}, udp_{kUdpEchoBin};
  std::unique_ptr<DirectoryProcess> directory_;
  std::unique_ptr<RuntimeProcess> runtime_;
};

TEST_F(MessagingInRuntime, AClickFetchesSendsDrawsAndOpensTheWebView) {
  auto s = Open();
  auto j = nlohmann::json::parse(HttpCall(runtime_->port, "POST", "/x/event", Click(*s, "Go_1")).body);
  const auto& ops = j["ops"];
  // The service is asked for "hello"; the control is expected to hold it with a CR LF added.
  EXPECT_EQ(Prop(ops, IdOf(*s, "Reply_1"), "text"), "hello\r\n") << ops.dump();
  EXPECT_EQ(Prop(ops, IdOf(*s, "Sms_1"), "text"), "0");
  // The picture travels inside the op as a data URL; just its prefix is compared, not what was
  // drawn.
  EXPECT_TRUE(Prop(ops, IdOf(*s, "Qr_1"), "url").starts_with("data:image/bmp;base64,"));
  // The window's visibility and its address may come in different ops, so they are collected
  // separately and in either order.
  bool webView = false, address = false;
  for (const auto& op : ops) {
    if (op["op"] == "window" && op.value("jsName", "") == "MyMsgForm" && op.value("visible", false))
      webView = true;
    if (op.contains("p") && op["p"].value("url", "") == http_.url("/echo")) address = true;
  }
  EXPECT_TRUE(webView) << ops.dump();
  EXPECT_TRUE(address);
}

TEST_F(MessagingInRuntime, ASlowServiceHoldsOnlyTheSessionsWaitingOnItUntilTheTimeOut) {
  // Sessions and their open requests share an index, so slow[i] supplies the control id for the
  // answer of waiting[i].
  std::vector<std::unique_ptr<BrowserSession>> slow;
  std::vector<std::unique_ptr<PendingRequest>> waiting;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(Open());
    waiting.push_back(
        std::make_unique<PendingRequest>(runtime_->port, "/x/event", Click(*slow.back(), "Slow_1")));
  }
  // Opening this session is part of the check too, as it happens while the four slow clicks are
  // pending.
  auto other = Open();
  auto fast = PendingRequest(runtime_->port, "/x/event", Click(*other, "Go_1")).answer(milliseconds(4000));
  ASSERT_TRUE(fast) << "another session's click did not answer while the service was slow";
  EXPECT_NE(fast->body().find("hello"), std::string::npos) << fast->body();
  // The slow requests end at the time-out with its message in the control.
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    auto answer = waiting[i]->answer(milliseconds(20000));
    ASSERT_TRUE(answer) << i;
    const std::string text =
        Prop(nlohmann::json::parse(answer->body())["ops"], IdOf(*slow[i], "Reply_1"), "text");
    EXPECT_NE(text.find("timed out"), std::string::npos) << answer->body();
  }
}

}  // namespace
}  // namespace torvan::testing
