// The outside-service commands run through the interpreter on a page of real controls, against
// the HTTP and UDP stand-in programs on loopback.

#include "integration/messaging/messaging_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <regex>

#include "integration/messaging/session_network.h"
#include "integration/picture.h"
#include "unit/messaging/standins.h"
#include "unit/uicommands/ui_fixture.h"
#include "util/codec.h"
#include "webui/controls.h"

namespace torvan::integration {
namespace {

using controls::testing::UiFixture;
using testing::StandIn;

class MessagingCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    http_ = new StandIn(testing::kHttpEchoBin);
    udp_ = new StandIn(testing::kUdpEchoBin);
  }
  static void TearDownTestSuite() {
    delete http_;
    delete udp_;
  }

  void SetUp() override {
    NetworkSettings s;
    s.httpTimeoutMs = 5000;
    // The silent-peer cases wait this time-out out in full, so it is kept short.
    s.udpTimeoutMs = 300;
    s.smsPort = udp_->port;
    net_.Configure(s);
    f_.host.network = &net_;
    BindMessagingCommands(f_.host.table);
    // The number after each name is the control's kind: 1 is read back as an edit, 12 as a list
    // box, 2 and 17 as images. The tests rely on these kinds when they cast with As.
    f_.Build({{"Reply", 1, {}}, {"Other", 1, {}}, {"List", 12, {}}, {"Pic2", 2, {}},
              {"Pic17", 17, {}}});
  }

  std::string Reply() { return f_.As<webui::TUniEdit>("Reply").text(); }
  nlohmann::json EchoReply() { return nlohmann::json::parse(Reply()); }
  // Writes to the same ShareValueData that net_ was constructed with, which is where the commands
  // look up the value of a header they are given by name.
  void Share(const std::string& name, const std::string& value) {
    f_.host.session.ShareValueData.setValue(name, value);
  }
  void RunOk(const std::vector<std::string>& lines) {
    auto r = f_.Run(lines);
    // ASSERT_TRUE leaves only this helper, so after a failed command the calling test still runs
    // its remaining lines.
    ASSERT_TRUE(r.Id) << r.Info;
  }

  static StandIn* http_;
  static StandIn* udp_;
  UiFixture f_;
  // Initialised from members of f_, so it has to stay declared after f_.
  SessionNetwork net_{f_.host.session.ShareValueData, f_.host.session.SystemPath};
};

StandIn* MessagingCommands::http_ = nullptr;
StandIn* MessagingCommands::udp_ = nullptr;

// --- GET ---------------------------------------------------------------------------------------

TEST_F(MessagingCommands, GetPutsTheReplyLinesIntoTheControl) {
  struct Case {
    std::string path, expected;
  };
  // Each line of the body comes back ended by CRLF, the last one included: "one\ntwo" gives
  // "one\r\ntwo\r\n". An empty body has no lines and so gives no line end either.
  const Case cases[] = {
      {"/reply?body=", ""},
      {"/reply?body=one%0Atwo", "one\r\ntwo\r\n"},
      {"/reply?body=%E4%B8%AD%E6%96%87", "中文\r\n"},
  };
  for (const auto& c : cases) {
    RunOk({"ExecHttpRequest(Reply;" + http_->url(c.path) + ";)"});
    EXPECT_EQ(Reply(), c.expected) << c.path;
  }
}

TEST_F(MessagingCommands, GetFailuresBecomeTheControlsTextAndTheCommandSucceeds) {
  // Nothing is expected to listen on port 1, so the connection fails. RunOk still demands success,
  // because GET reports the error through the control's text.
  RunOk({"ExecHttpRequest(Reply;http://127.0.0.1:1/x;)"});
  EXPECT_NE(Reply().find("127.0.0.1"), std::string::npos) << Reply();
  RunOk({"ExecHttpRequest(Reply;" + http_->url("/reply?status=503&body=x") + ";)"});
  // The body "x" of the failed reply is dropped; only the status is shown, with the same CRLF
  // ending as a normal line.
  EXPECT_EQ(Reply(), "HTTP status 503\r\n");
}

TEST_F(MessagingCommands, HeadersStayOnTheSessionClientUntilTheirValueIsEmpty) {
  Share("X-Token", "abc");
  RunOk({"ExecHttpRequest(Reply;" + http_->url("/echo") + ";X-Token)"});
  auto first = EchoReply()["headers"];
  EXPECT_EQ(first.value("X-Token", ""), "abc");
  EXPECT_EQ(first.value("Accept", ""), "text/html, */*");
  // Not named again: still sent.
  RunOk({"ExecHttpRequest(Reply;" + http_->url("/echo") + ";)"});
  EXPECT_EQ(EchoReply()["headers"].value("X-Token", ""), "abc");
  // Named with an empty value, or with no share entry at all: removed.
  Share("X-Token", "");
  Share("X-Other", "1");
  // The last argument is a comma-separated list of names. X-Token now has an empty value and is
  // taken off the client, while X-Other is added in the same call.
  RunOk({"ExecHttpRequest(Reply;" + http_->url("/echo") + ";X-Token,X-Other)"});
  auto headers = EchoReply()["headers"];
  EXPECT_FALSE(headers.contains("X-Token")) << headers.dump();
  EXPECT_EQ(headers.value("X-Other", ""), "1");
  // The empty name between the commas and the name without a share entry must not disturb X-Other,
  // which stands before them.
  RunOk({"ExecHttpRequest(Reply;" + http_->url("/echo") + ";X-Other,,X-Never)"});
  EXPECT_EQ(EchoReply()["headers"].value("X-Other", ""), "1");
}

TEST_F(MessagingCommands, HeaderValuesThatWouldStartAnotherHeaderAreRefused) {
  // The CRLF would end the X-Token line and make the rest a header of its own. GET puts the
  // refusal into the control and succeeds, whereas HttpPostCode fails the command and carries the
  // text in Info.
  Share("X-Token", "a\r\nX-Injected: 1");
  RunOk({"ExecHttpRequest(Reply;" + http_->url("/echo") + ";X-Token)"});
  EXPECT_NE(Reply().find("cannot be sent"), std::string::npos) << Reply();
  auto r = f_.Run({"HttpPostCode(" + http_->url("/echo") + ";a<c>1<c>0;Reply;X-Token)"});
  EXPECT_FALSE(r.Id);
  EXPECT_NE(r.Info.find("cannot be sent"), std::string::npos) << r.Info;
}

TEST_F(MessagingCommands, TheSessionClientKeepsCookiesThePostClientsDoNot) {
  RunOk({"ExecHttpRequest(Reply;" + http_->url("/reply?cookie=sid%3D42&body=set") + ";)"});
  RunOk({"ExecHttpRequest(Reply;" + http_->url("/echo") + ";)"});
  EXPECT_EQ(EchoReply()["headers"].value("Cookie", ""), "sid=42");
  RunOk({"HttpPostCode(" + http_->url("/echo") + ";a<c>1<c>0;Reply;)"});
  EXPECT_FALSE(EchoReply()["headers"].contains("Cookie"));
}

// No control called Nope is built in SetUp. All four commands must answer with the same message,
// although the target stands at a different place in their argument lists.
TEST_F(MessagingCommands, MissingTargetControlsFailBeforeAnyRequest) {
  for (const std::string& line :
       {"ExecHttpRequest(Nope;" + http_->url("/echo") + ";)",
        "HttpPostCode(" + http_->url("/echo") + ";a<c>1<c>0;Nope;)",
        "ExecHttpPost(" + http_->url("/echo") + ";a<c>1<c>0;Nope;)",
        std::string("SendUDPServer(127.0.0.1;") + std::to_string(udp_->port) + ";x;Nope)"}) {
    auto r = f_.Run({line});
    EXPECT_FALSE(r.Id) << line;
    EXPECT_EQ(r.Info, "没有找到数据存放控件Nope:1") << line;
  }
}

// --- POST --------------------------------------------------------------------------------------

TEST_F(MessagingCommands, FormPostSendsTheFieldsUpToTheFirstEmptyEntry) {
  Share("X-Token", "t1");
  // Entries are separated by <p>, and name, value and kind within an entry by <c>. Here a and b
  // are sent, the empty entry between the two <p> marks ends the list, and c is never reached. The
  // kind 9 of b does not matter to a form post, and its space, "&" and "=" must be encoded to
  // arrive as one value.
  RunOk({"HttpPostCode(" + http_->url("/echo") +
         ";a<c>1<c>0<p>b<c>中 文&=<c>9<p><p>c<c>3<c>0;Reply;X-Token)"});
  auto j = EchoReply();
  EXPECT_EQ(j["method"], "POST");
  EXPECT_EQ(j["form"], (nlohmann::json{{"a", "1"}, {"b", "中 文&="}})) << j.dump();
  EXPECT_EQ(j["headers"].value("X-Token", ""), "t1");
  EXPECT_EQ(j["headers"].value("Content-Type", ""), "application/x-www-form-urlencoded");
}

TEST_F(MessagingCommands, FormPostFailuresFailTheCommand) {
  // The same unreachable address that GET turns into control text makes this command fail, with
  // the function name in Info.
  auto r = f_.Run({"HttpPostCode(http://127.0.0.1:1/x;a<c>1<c>0;Reply;)"});
  EXPECT_FALSE(r.Id);
  EXPECT_NE(r.Info.find(" Function : HttpPostCode("), std::string::npos) << r.Info;
  r = f_.Run({"HttpPostCode(" + http_->url("/reply?status=404") + ";a<c>1<c>0;Reply;)"});
  EXPECT_NE(r.Info.find("HTTP status 404"), std::string::npos) << r.Info;
}

TEST_F(MessagingCommands, MultipartPostSendsPartsByKindAndSkipsOthers) {
  std::filesystem::create_directories(f_.dir / "data");
  controls::testing::WriteFile(f_.dir / "data" / "up.txt", "file body");
  // Kind 0 is a plain part, 1 a UTF-8 text part and 2 a file whose path is taken from the
  // application folder. f9 has kind 7 and is skipped without ending the list; the empty entry does
  // end it, so "late" is not sent. That leaves three parts.
  RunOk({"ExecHttpPost(" + http_->url("/echo") +
         ";f0<c>plain<c>0<p>f1<c>文字<c>1<p>f9<c>x<c>7<p>file<c>\\data\\up.txt<c>2<p><p>late<c>x<c>0;"
         "Reply;)"});
  auto j = EchoReply();
  EXPECT_TRUE(j["headers"].value("Content-Type", "").starts_with("multipart/form-data; boundary="));
  auto parts = j["parts"];
  ASSERT_EQ(parts.size(), 3u) << j.dump();
  EXPECT_EQ(parts[0]["name"], "f0");
  EXPECT_EQ(parts[0]["value"], "plain");
  EXPECT_EQ(parts[0]["contentType"], "");
  EXPECT_EQ(parts[1]["name"], "f1");
  EXPECT_EQ(parts[1]["value"], "文字");
  EXPECT_EQ(parts[1]["contentType"], "text/plain; charset=utf-8");
  EXPECT_NE(j["body"].get<std::string>().find("Content-Transfer-Encoding: 8bit"), std::string::npos);
  EXPECT_EQ(parts[2]["name"], "file");
  // Only the last component of the path is sent as the file name.
  EXPECT_EQ(parts[2]["fileName"], "up.txt");
  EXPECT_EQ(parts[2]["contentType"], "text/plain");
  EXPECT_EQ(parts[2]["value"], "file body");
}

TEST_F(MessagingCommands, MultipartFilesOutsideTheApplicationFolderAreNotSent) {
  // This file really exists, so the first path below is not refused merely because there is
  // nothing to read.
  controls::testing::WriteFile(f_.dir.parent_path() / "outside.txt", "secret");
  f_.As<webui::TUniEdit>("Reply").setText("before");
  // One path climbs out of the folder, one is absolute and one names a file that does not exist.
  // The valid part "a" before the file must not lead to a partial post, and the control keeps its
  // old text.
  for (std::string_view path : {"..\\outside.txt", "/etc/passwd", "\\missing.txt"}) {
    auto r = f_.Run({"ExecHttpPost(" + http_->url("/echo") + ";a<c>1<c>0<p>f<c>" + std::string(path) +
                     std::string("<c>2;Reply;)")});
    EXPECT_FALSE(r.Id) << path;
    EXPECT_NE(r.Info.find("is not sent"), std::string::npos) << r.Info;
    EXPECT_EQ(Reply(), "before");
  }
  std::filesystem::remove(f_.dir.parent_path() / "outside.txt");
}

// --- SMS and UDP -------------------------------------------------------------------------------

TEST_F(MessagingCommands, SmsCodeGoesIntoShareValueFive) {
  struct Case {
    std::string args;
    std::string code;
  };
  // A numeric reply is stored as it is, for example 17. A reply that is not a number and no reply
  // at all both become 99999, and the command succeeds in each case, so the code in the share
  // value is the only sign of failure.
  const Case cases[] = {
      {"a;13800000000;hello", "0"},
      {"a;;hello", "1"},
      {"a;13800000000;[reply=17]", "17"},
      {"a;13800000000;[reply=no number]", "99999"},
      {"[silent];13800000000;hello", "99999"},  // no reply within the time-out
  };
  for (const auto& c : cases) {
    RunOk({"SendSMS(" + c.args + ")"});
    EXPECT_EQ(f_.host.session.ShareValue(5), c.code) << c.args;
  }
  // Settings can be replaced while the session is in use: the host already points at net_, so the
  // next SendSMS goes to port 1 and ends in 99999 too.
  NetworkSettings closed = net_.settings();
  closed.smsPort = 1;
  net_.Configure(closed);
  RunOk({"SendSMS(a;b;c)"});
  EXPECT_EQ(f_.host.session.ShareValue(5), "99999");
}

TEST_F(MessagingCommands, UdpReplyTimeOutAndFailure) {
  const std::string port = std::to_string(udp_->port);
  RunOk({"SendUDPServer(127.0.0.1;" + port + ";ping 中;Reply)"});
  EXPECT_EQ(Reply(), "ping 中");
  // Silence leaves an empty text once the time-out has passed, while a closed port or a host name
  // that does not resolve gives the fixed error text.
  RunOk({"SendUDPServer(127.0.0.1;" + port + ";[silent];Reply)"});
  EXPECT_EQ(Reply(), "");
  RunOk({"SendUDPServer(127.0.0.1;1;x;Reply)"});
  EXPECT_EQ(Reply(), "UnKnown Error");
  RunOk({"SendUDPServer(no.such.host.invalid;" + port + ";x;Reply)"});
  EXPECT_EQ(Reply(), "UnKnown Error");
}

TEST_F(MessagingCommands, UdpPortThatIsNotANumberIs9012) {
  // Declared outside the try block so that the program keeps running until the command below has
  // been answered.
  std::unique_ptr<StandIn> fixed;
  try {
    fixed = std::make_unique<StandIn>(testing::kUdpEchoBin, "127.0.0.1:9012");
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 9012 is taken on this machine";
  }
  RunOk({"SendUDPServer(127.0.0.1;abc;at 9012;Reply)"});
  EXPECT_EQ(Reply(), "at 9012");
}

// --- JSON --------------------------------------------------------------------------------------

TEST_F(MessagingCommands, JsonModesWriteTheKeysValuesIntoTheControls) {
  // The text must not contain a semicolon, since that separates the command's arguments.
  const std::string json = R"({"id":12,"n":"x","o":{"p":{"q":1}},"d":2,"arr":[[1,2],[3]],"z":0})";
  struct Case {
    std::string keys, mode, reply, other;
  };
  // Keys are split at "|" and controls at ",", then paired by position. Mode 0 writes plain
  // values, so "x" loses its quotes. Mode 1 accepts objects and answers "Not A Json" for the
  // number d. Mode 2 writes an array without its outer brackets. The unknown mode 7 empties both
  // controls.
  const Case cases[] = {
      {"id|n", "0", "12", "x"},
      {"o|d", "1", R"({"p":{"q":1}})", "Not A Json"},
      {"arr", "2", "[1,2],[3]", "unchanged"},
      {"id|n", "7", "", ""},
  };
  for (const auto& c : cases) {
    // Reset for every case, so that a control the command left alone can be told from one it
    // emptied.
    f_.As<webui::TUniEdit>("Other").setText("unchanged");
    RunOk({"ExecJSON(" + json + ";" + c.keys + ";Reply,Other;" + c.mode + ")"});
    EXPECT_EQ(Reply(), c.reply) << c.mode;
    EXPECT_EQ(f_.As<webui::TUniEdit>("Other").text(), c.other) << c.mode;
  }
}

TEST_F(MessagingCommands, JsonModeThreePutsEachTopLevelObjectIntoTheListBox) {
  // This mode needs no keys, hence the empty second argument. Nested objects stay inside the item
  // of their top-level object.
  RunOk({R"(ExecJSON([{"a":1},{"b":{"c":2}}];;List;3))"});
  EXPECT_EQ(f_.As<webui::TUniListBox>("List").items(),
            (std::vector<std::string>{R"({"a":1})", R"({"b":{"c":2}})"}));
}

TEST_F(MessagingCommands, JsonFailureMessages) {
  struct Case {
    std::string line, info;
  };
  // Reply in the second case does exist, but it is an edit and mode 3 accepts only a list box.
  const Case cases[] = {
      {R"(ExecJSON({"a":1,"b":2};a|b;Reply,Nope;0))", "没有找到数据存放控件:Nope:1"},
      {R"(ExecJSON([{"a":1}];;Reply;3))", "没有找到数据存放列表控件:Reply:1"},
      // Writing the value fails (no such picture file): the text is reported as not JSON.
      {R"(ExecJSON({"p":"none.bmp","x":1};p;Pic2;0))",
       R"(不是标准的 JSON 数据:{"p":"none.bmp","x":1}:1)"},
  };
  for (const auto& c : cases) {
    auto r = f_.Run({c.line});
    EXPECT_FALSE(r.Id) << c.line;
    EXPECT_EQ(r.Info, c.info);
  }
}

// --- QR codes and the web view -----------------------------------------------------------------

Picture DecodeBmp(const std::string& bytes) {
  // A picture that cannot be decoded becomes an exception, which fails the running test with the
  // decoder's message.
  auto p = DecodePicture(bytes);
  if (!p) throw std::runtime_error(p.error());
  return *p;
}

TEST_F(MessagingCommands, QrCodeFilesTakeTheImagesSizeForBothKinds) {
  // The bounds must be set before the command runs, because the picture is drawn at the control's
  // size. The second one is not square, to show that width and height are taken separately.
  f_.Find("Pic2")->setBounds(0, 0, 200, 200);
  f_.Find("Pic17")->setBounds(0, 0, 240, 120);
  RunOk({"CreateEWM(P003;Pic2;1)", "CreateEWM(P003;Pic17;0)"});
  // Kind 2 takes the file into the page (and the file goes).
  const std::string url = f_.As<webui::TUniImage>("Pic2").url();
  const std::string prefix = "data:image/bmp;base64,";
  ASSERT_TRUE(url.starts_with(prefix)) << url.substr(0, 40);
  Picture in2 = DecodeBmp(util::Base64DecodeByteText(url.substr(prefix.size())));
  EXPECT_EQ(in2.width, 200);
  EXPECT_EQ(in2.height, 200);
  // Kind 17 shows the file by its address.
  EXPECT_EQ(f_.As<webui::TUniImage>("Pic17").url(), "http://h/app/TEMP/EWM_BDF.BMP");
  Picture in17 = DecodeBmp(controls::testing::ReadFile(f_.dir / "TEMP" / "EWM_BDF.BMP"));
  EXPECT_EQ(in17.width, 240);
  EXPECT_EQ(in17.height, 120);
  // The top-left pixel lies in the quiet zone.
  EXPECT_EQ(in17.rgb[0], 255);
  // With 0 as the last argument the file name was fixed; with 1 it gets 17 digits in front, so the
  // address differs from the previous one.
  RunOk({"CreateEWM(P003;Pic17;1)"});
  EXPECT_TRUE(std::regex_match(f_.As<webui::TUniImage>("Pic17").url(),
                               std::regex(R"(http://h/app/TEMP/\d{17}EWM_BDF\.BMP)")))
      << f_.As<webui::TUniImage>("Pic17").url();
}

// What Debian's zbarimg reads from a picture file (empty when it finds no code).
std::string DecodeWithZbar(const std::filesystem::path& file) {
  const std::string command = "zbarimg --quiet --raw '" + file.string() + "' 2>/dev/null";
  // popen starts a shell, so a zbarimg that cannot be run shows up as an empty result and not as
  // the exception below.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run zbarimg");
  std::string out;
  char buf[512];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(MessagingCommands, QrCodeDrawnIntoAnImageDecodesBackToItsText) {
  const std::string text = "P003 阳光玫瑰葡萄 ￥29.9 https://example.com/p?id=3";
  f_.Find("Pic2")->setBounds(0, 0, 180, 180);
  f_.Find("Pic17")->setBounds(0, 0, 150, 150);
  RunOk({"CreateEWM(" + text + ";Pic2;0)", "CreateEWM(" + text + ";Pic17;0)"});
  const std::string url = f_.As<webui::TUniImage>("Pic2").url();
  const std::filesystem::path shown = f_.dir / "shown.bmp";
  // Everything after the first comma of the data address is the Base64 text of the picture.
  controls::testing::WriteFile(shown, util::Base64DecodeByteText(url.substr(url.find(',') + 1)));
  EXPECT_EQ(DecodeWithZbar(shown), text);
  EXPECT_EQ(DecodeWithZbar(f_.dir / "TEMP" / "EWM_BDF.BMP"), text);
}

TEST_F(MessagingCommands, QrCodeFailures) {
  struct Case {
    std::string line, info;
  };
  // Reply is found but is an edit, so it gets a different message from the control that is not
  // there.
  const Case cases[] = {
      {"CreateEWM(x;Nope;0)", "没有找到存放二维码的控件，错误:1"},
      {"CreateEWM(x;Reply;0)", "存放二维码的控件不是图片控件，错误:1"},
  };
  for (const auto& c : cases) {
    auto r = f_.Run({c.line});
    EXPECT_FALSE(r.Id);
    EXPECT_EQ(r.Info, c.info);
  }
}

TEST_F(MessagingCommands, WebViewShowsTheAddressStoredInTheScratchList) {
  f_.As<webui::TUniEdit>("Other").setText("p=1");
  // "@Other" inside the argument is replaced by that control's text before the address is stored,
  // so /echo?@Other becomes /echo?p=1.
  RunOk({"UseMsg(" + http_->url("/echo?@Other") + ")"});
  EXPECT_EQ(f_.host.session.UserList.value("VYX_Picture_FilenameUrl"), http_->url("/echo?p=1"));
  EXPECT_EQ(f_.host.webViews, 1);
}

TEST(MessagingWithoutNetwork, CommandsReportThatTheServiceIsMissing) {
  // Uses its own UiFixture instead of the class above, whose SetUp would set host.network. The
  // commands are bound all the same, so the failure comes from the command itself.
  UiFixture f;
  BindMessagingCommands(f.host.table);
  f.Build({{"Reply", 1, {}}});
  auto r = f.Run({"SendSMS(a;b;c)"});
  EXPECT_FALSE(r.Id);
  EXPECT_NE(r.Info.find("not available"), std::string::npos) << r.Info;
}

}  // namespace
}  // namespace torvan::integration
