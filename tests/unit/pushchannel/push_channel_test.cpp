/*
 * Exercises the server side of a page's push channel without a browser or a push server. Scripts
 * meant for the browser collect in f.host.javaScript, and the tests play the browser by calling
 * MyWebSocketMessage, MyWebSocketLost and the MyWeb1Socket functions in the order its events would
 * come. Channel state lives in the session between these calls, so each test is a sequence whose
 * later steps depend on the earlier ones. Effects of logic scripts show up in the label Log, where
 * each button leaves its own mark.
 */
#include "integration/push/push_channel.h"

#include <gtest/gtest.h>

#include "integration/push/push_snippets.h"
#include "unit/uicommands/ui_fixture.h"
#include "util/items.h"

namespace torvan::integration {
namespace {

using controls::testing::ControlSpec;
using controls::testing::Script;
using controls::testing::UiFixture;

constexpr int kLabel = 8, kButton = 9, kChannel = 30;

// A button whose click appends `mark` to the label Log.
ControlSpec Appender(const std::string& name, const std::string& mark) {
  // @Log reads the current text of the label, so the mark is added behind it and Log records the
  // order in which the buttons ran.
  auto p = Script({"WriteInfoToControl(Log;@Log" + mark + ")"});
  p.insert(p.begin(), "ExecLogical=OnlyLogical");
  return {name, kButton, p};
}

// Holds one page with a channel named Chat, a Log label and three marking buttons: "+" for
// success, "-" for failure and "#" for a closed channel.
class PushChannel : public ::testing::Test {
 protected:
  // The push commands and the channel's factory have to be registered before a page is built or a
  // command runs.
  void SetUp() override {
    BindPushCommands(f.host.table);
    RegisterPushChannelFactory(f.host.factories);
  }
  // Gives the channel a script that writes [sender:information] over the content of Log, placed
  // behind the properties of the test. A bracketed entry in Log therefore proves that an ordinary
  // message ran the script.
  void BuildWith(std::vector<std::string> channelProps) {
    auto script = Script(
        {"WriteInfoToControl(Log;@Log[@ShareList(WebSocketMessage.Name):@ShareList(WebSocketMessage.Info)])"});
    channelProps.insert(channelProps.end(), script.begin(), script.end());
    f.Build({{"Log", kLabel, {}}, {"Chat", kChannel, channelProps}, Appender("Ok", "+"), Appender("Bad", "-"),
             Appender("Closed", "#")});
  }
  // The quote in the login name puts the escaping to use in every test that opens this channel.
  // LogicalControl names the button to run when the server closes it.
  void Build() {
    BuildWith({"ServerIP=127.0.0.1", "ServerPort=9200", "LoginName=al\"ice", "Open=1", "LogicalControl=Closed"});
  }
  // Reads the label by name through a page scope, the same kind of lookup scripts use.
  std::string Log() {
    logic::PageScope page{&f.host.pages.OpenListBox[UiFixture::kPage].lines(), f.container, UiFixture::kPage};
    return f.host.ReturnCreateControlValue(page, "Log");
  }
  // Empty when the session has no such channel.
  std::string State() { return ChannelState(f.host.session, "Chat"); }
  std::string LastJs() { return f.host.javaScript.empty() ? "" : f.host.javaScript.back(); }
  UiFixture f;
};

TEST_F(PushChannel, CreationRegistersTheChannelOnceAndOpensItsSocket) {
  Build();
  // The state is "connect" from creation until the server has answered the login.
  EXPECT_EQ(State(), "connect");
  ASSERT_EQ(f.host.javaScript.size(), 1u);
  const std::string& js = f.host.javaScript[0];
  EXPECT_NE(js.find("Chat = new WebSocket(\"ws://127.0.0.1:9200\");"), std::string::npos) << js;
  // The login name is escaped for its literal.
  EXPECT_NE(js.find("Chat.send(\"MyWebSocket_Login<p>al\\x22ice<p>Single\")"), std::string::npos) << js;
  // The mended error handler marks the channel's own socket, never a page variable "ws".
  EXPECT_NE(js.find("Chat.onerror = function(evt) {Chat.state = 'error';"), std::string::npos) << js;
  // Checks the whole script, so a handler that still used the other variable anywhere would be
  // caught.
  EXPECT_EQ(js.find("ws.state"), std::string::npos);
  EXPECT_EQ(util::GetTaggedValue(f.host.session.TimerLogicalList, "<Chat_WebSocket>", "</Chat_WebSocket>",
                                 "DudiviRevuCount"),
            "1");
  // The same channel created again (a page opened twice) keeps the one socket.
  CreateMyWebSocket(f.host, "Chat", util::TextList("ServerIP=h\nServerPort=1"), 1, Creation::Page);
  EXPECT_EQ(f.host.javaScript.size(), 1u);
}

// Separates three cases that all start without a socket: a channel told to stay closed, one
// without a server address and one whose name cannot be used.
TEST_F(PushChannel, ClosedAtCreationWrongAddressesAndUnusableNames) {
  BuildWith({"ServerIP=127.0.0.1", "ServerPort=9200", "Open=0"});
  EXPECT_EQ(State(), "connect");
  EXPECT_TRUE(f.host.javaScript.empty());
  // Open=0 only postpones the socket; the command opens it later from the stored properties.
  EXPECT_TRUE(f.Run({"SetWebSocket(Chat;connect;)"}).Id);
  ASSERT_EQ(f.host.javaScript.size(), 1u);
  EXPECT_NE(f.host.javaScript[0].find("new WebSocket"), std::string::npos);

  // An empty address raises an alert, yet the channel is registered all the same.
  CreateMyWebSocket(f.host, "Other", util::TextList("ServerIP=\nServerPort=9200"), 1, Creation::Page);
  EXPECT_EQ(f.host.alerts.back(), kBadAddress);
  EXPECT_EQ(ChannelState(f.host.session, "Other"), "connect");
  // A name that is no identifier is rejected before anything is stored, so its state stays empty.
  // Otherwise the text after the semicolon would run as script.
  CreateMyWebSocket(f.host, "x;alert(1)", util::TextList("ServerIP=h\nServerPort=1"), 1, Creation::Page);
  EXPECT_EQ(f.host.alerts.back(), std::string(kBadChannelName) + "x;alert(1)");
  EXPECT_EQ(ChannelState(f.host.session, "x;alert(1)"), "");
  // Still the single script from the connect command: neither faulty channel opened a socket.
  EXPECT_EQ(f.host.javaScript.size(), 1u);
}

TEST_F(PushChannel, ServerAnswersMoveTheState) {
  Build();
  // The login answer also starts the heartbeat, one every 120000 ms, which is two minutes.
  MyWebSocketMessage(f.host, "Chat", "Sys_Login_OK");
  EXPECT_EQ(State(), "open");
  EXPECT_NE(LastJs().find("Chat_Timer=setInterval('if(Chat){Chat.send(\"Heart_Message\");}',120000);"),
            std::string::npos);
  MyWebSocketMessage(f.host, "Chat", "Sys_WaitFor_Connect");
  EXPECT_EQ(State(), "wait");
  // While waiting, the page is given a script that reports back with "timeout"; that report is
  // what starts the next attempt.
  EXPECT_NE(LastJs().find("'WebSocketName=Chat','WSInfo=timeout'"), std::string::npos) << LastJs();
  MyWebSocketMessage(f.host, "Chat", "Sys_Login_Fail");
  EXPECT_EQ(State(), "loginfail");
  // Frames for a channel the session does not have change nothing.
  std::size_t js = f.host.javaScript.size();
  MyWebSocketMessage(f.host, "Nobody", "Sys_Login_OK");
  EXPECT_EQ(f.host.javaScript.size(), js);
  EXPECT_EQ(ChannelState(f.host.session, "Nobody"), "");
}

// The information runs from the first <c> to the next one, so "你好" is kept and "x<p>rest" is
// dropped. It is stored under WebSocketMessage before the script runs, because the script reads it
// from there.
TEST_F(PushChannel, OrdinaryMessagesRunTheChannelScriptWithSenderAndInformation) {
  Build();
  MyWebSocketMessage(f.host, "Chat", "bob<p>Chat<c>你好<c>x<p>rest");
  EXPECT_EQ(Log(), "[bob:你好]");
  EXPECT_EQ(f.host.session.ShareValueData.value("WebSocketMessage.Info"), "你好");
  // The information "Sys_Close_Connect" closes the channel as the server would, heartbeat kept.
  MyWebSocketMessage(f.host, "Chat", "bob<p>Chat<c>Sys_Close_Connect");
  EXPECT_EQ(State(), "sys_close");
  EXPECT_EQ(LastJs(), "Chat.close();");
  EXPECT_EQ(Log(), "[bob:你好]#");
}

// A close ordered by the server also stops the heartbeat and clears the page variable, unlike a
// close that arrives as the information of a message.
TEST_F(PushChannel, AServerCloseRunsTheCloseControlOnceAndNeverReconnects) {
  Build();
  MyWebSocketMessage(f.host, "Chat", "Sys_Login_OK");
  MyWebSocketMessage(f.host, "Chat", "Sys_Close_Connect");
  EXPECT_EQ(State(), "sys_close");
  EXPECT_EQ(LastJs(), "Chat.close();Chat=null;clearInterval(Chat_Timer);");
  EXPECT_EQ(Log(), "#");
  std::size_t js = f.host.javaScript.size();
  // The browser reports the lost socket after the close. In state sys_close this removes the
  // channel's entry from the session instead of reopening it.
  MyWebSocketLost(f.host, "Chat", "");
  EXPECT_EQ(f.host.javaScript.size(), js);
  EXPECT_EQ(State(), "");
  EXPECT_EQ(util::GetTaggedValue(f.host.session.TimerLogicalList, "<Chat_WebSocket>", "</Chat_WebSocket>",
                                 "ServerIP"),
            "");
}

// The same event has different results by state: an open channel schedules a reopen, a waiting one
// ignores the loss and reopens only when its own timer reports.
TEST_F(PushChannel, ALostLinkReconnectsAfterADelayAndWaitingDefersToItsTimer) {
  Build();
  MyWebSocketMessage(f.host, "Chat", "Sys_Login_OK");
  MyWebSocketLost(f.host, "Chat", "");
  EXPECT_EQ(State(), "connect");
  // rfind with position 0 tests for a prefix: the reopen has to sit inside the setTimeout call,
  // not run at once.
  EXPECT_EQ(LastJs().rfind("window.Chat_Reopen=setTimeout(function(){Chat_Reopen=null;if(window.Chat)", 0), 0u)
      << LastJs();
  MyWebSocketMessage(f.host, "Chat", "Sys_WaitFor_Connect");
  std::size_t js = f.host.javaScript.size();
  MyWebSocketLost(f.host, "Chat", "");  // the socket's own close while waiting
  EXPECT_EQ(State(), "wait");
  EXPECT_EQ(f.host.javaScript.size(), js);
  // The delay has already passed in the browser, so this script reopens directly, without another
  // setTimeout.
  MyWebSocketLost(f.host, "Chat", "timeout");
  EXPECT_EQ(State(), "connect");
  EXPECT_EQ(LastJs().rfind("if(window.Chat)", 0), 0u) << LastJs();
}

// The receiver is checked before the channel: the first command fails for its empty receiver
// although the channel is not open either.
TEST_F(PushChannel, SendWebSocketSendsOnAnOpenChannelOnly) {
  Build();
  EXPECT_EQ(f.Run({"SendWebSocket(;Single;Chat;hi;Ok;Bad)"}).Info, std::string(kNoReceiver) + ":1");
  EXPECT_EQ(f.Run({"SendWebSocket(bob;Single;Chat;hi;Ok;Bad)"}).Info, std::string(kChannelNotOpen) + "Chat:1");
  MyWebSocketMessage(f.host, "Chat", "Sys_Login_OK");
  ASSERT_TRUE(f.Run({"SendWebSocket(bob;Single;Chat;a\"b</script>;Ok;Bad)"}).Id);
  // The quote and the angle brackets are escaped, so the text can end neither the string literal
  // nor the script element around it.
  EXPECT_EQ(LastJs(), "Chat.send(\"Single<p>bob<p>Chat<c>a\\x22b\\x3c/script\\x3e\");");
  // One answer each: success runs Ok, while an unknown receiver and a failed send both run Bad,
  // which gives "+--".
  MyWebSocketMessage(f.host, "Chat", "Sys_Send_OK");
  MyWebSocketMessage(f.host, "Chat", "Sys_Send_NoName");
  MyWebSocketMessage(f.host, "Chat", "Sys_Send_Fail");
  EXPECT_EQ(Log(), "+--");
}

TEST_F(PushChannel, SetWebSocketStatusAndClose) {
  Build();
  ASSERT_TRUE(f.Run({"SetWebSocket(Chat;status;Log)"}).Id);
  EXPECT_EQ(Log(), "connect");
  // An unknown channel is no error for `status`; it reports "none", whereas ChannelState returns
  // an empty text.
  ASSERT_TRUE(f.Run({"SetWebSocket(Nobody;status;Log)"}).Id);
  EXPECT_EQ(Log(), "none");
  EXPECT_EQ(f.Run({"SetWebSocket(Chat;status;Missing)"}).Info, "没有找到数据存放控件Missing:1");
  std::size_t js = f.host.javaScript.size();
  // Closing an unknown channel and naming an unknown action both succeed and send nothing to the
  // browser.
  ASSERT_TRUE(f.Run({"SetWebSocket(Nobody;close;)", "SetWebSocket(Chat;other;)"}).Id);
  EXPECT_EQ(f.host.javaScript.size(), js);
  ASSERT_TRUE(f.Run({"SetWebSocket(Chat;close;)"}).Id);
  EXPECT_EQ(State(), "user_close");
  // A reopen still pending after a lost link is cancelled with the close.
  EXPECT_EQ(LastJs(), "if(window.Chat_Reopen){clearTimeout(Chat_Reopen);Chat_Reopen=null};Chat.close();");
  // After a close by the user, the loss of the socket only removes the channel; in the open state
  // it would have scheduled a reopen.
  MyWebSocketLost(f.host, "Chat", "");
  EXPECT_EQ(State(), "");
  EXPECT_EQ(f.host.javaScript.size(), js + 1);  // no reconnect
}

// Simple sends share one queue and one socket. A command only queues its message; the Start event
// sends the first, and each End event reports success for the current message and moves on to the
// next.
TEST_F(PushChannel, SimpleSendsGoOneAfterAnotherAndAFailureDropsTheRest) {
  Build();
  // Drops the script that opened the channel, so the scripts seen from here on belong to the
  // simple sends.
  f.host.javaScript.clear();
  ASSERT_TRUE(f.Run({"SendWebInfo(127.0.0.1;9200;bob;one;Ok;Bad;5)", "SendWebInfo(127.0.0.1;9200;bob;t\"wo;Ok;Bad;x)",
                     "SendWebInfo(127.0.0.1;9200;bob;three;Ok;Bad;)"})
                  .Id);
  EXPECT_EQ(f.host.session.Web1SendInfoList.count(), 3u);
  EXPECT_EQ(LastJs(), kSimpleStartRequest);
  MyWeb1SocketStart(f.host);
  // The first message on the socket is marked "open" and the following one "send", which the
  // server reads as the start of a link or its reuse.
  EXPECT_NE(LastJs().find("ws1.send(\"MyWebSocket_SimpleSend<p>bob<p>noneopen<c>one\");"), std::string::npos);
  EXPECT_NE(LastJs().find("vyx_ws1_count = 5;"), std::string::npos);
  MyWeb1SocketEnd(f.host);
  EXPECT_EQ(Log(), "+");
  EXPECT_NE(LastJs().find("ws1.send(\"MyWebSocket_SimpleSend<p>bob<p>nonesend<c>t\\x22wo\");"), std::string::npos);
  EXPECT_NE(LastJs().find("vyx_ws1_count = 30;"), std::string::npos);  // not a number: the default
  // Fails the second message: its Bad button runs once, and the third is discarded without running
  // either of its buttons.
  MyWeb1SocketSendFail(f.host);
  EXPECT_EQ(Log(), "+-");
  EXPECT_TRUE(f.host.session.Web1SendInfoList.empty());
  std::size_t js = f.host.javaScript.size();
  // With the queue empty, late events from the browser must not produce any script.
  MyWeb1SocketStart(f.host);
  MyWeb1SocketEnd(f.host);
  EXPECT_EQ(f.host.javaScript.size(), js);
}

// The value read from a control contains the separator of the command itself. If it were split
// again, "Bad" would land in the place of the success button and Log would show "-" instead of
// "+".
TEST_F(PushChannel, AQueuedValueHoldingTheSeparatorStaysOneItem) {
  f.Build({{"Log", kLabel, {}}, {"Text", 1, {}}, Appender("Ok", "+"), Appender("Bad", "-")});
  logic::PageScope page{&f.host.pages.OpenListBox[UiFixture::kPage].lines(), f.container, UiFixture::kPage};
  f.host.SetMyCreateControlValue(page, "Text", "hi;Bad;Bad");
  ASSERT_TRUE(f.Run({"SendWebInfo(h;1;bob;@Text;Ok;Bad;)"}).Id);
  MyWeb1SocketStart(f.host);
  EXPECT_NE(LastJs().find("open<c>hi;Bad;Bad\");"), std::string::npos) << LastJs();
  MyWeb1SocketEnd(f.host);
  EXPECT_EQ(Log(), "+");
  // Nothing is left in the queue, so the End event closes the socket instead of sending.
  EXPECT_EQ(LastJs(), kSimpleCloseScript);
}

// The name is written into scripts unquoted, as a variable, so it has to be a JavaScript
// identifier. Letters outside ASCII are allowed, but not the line separator U+2028, which ends a
// line in JavaScript.
TEST(PushSnippets, ChannelNamesMustBePlainIdentifiers) {
  for (const char* ok : {"Chat", "_a1", "$x", "聊天"}) EXPECT_TRUE(IsChannelName(ok)) << ok;
  for (const char* bad : {"", "1a", "a b", "a;b", "a.b", "a'b", "a\xe2\x80\xa8", "a-b"})
    EXPECT_FALSE(IsChannelName(bad)) << bad;
}

}  // namespace
}  // namespace torvan::integration
