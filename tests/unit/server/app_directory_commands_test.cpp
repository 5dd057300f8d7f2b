/*
 * Runs the NewConnect and CreateVYXUser script commands against a fake host with a canned
 * directory answer. A test sets the answer, gives Button1 a one-line script and clicks it; the
 * command then asks through DirectoryRequest and acts on the reply. The host records queries,
 * connects and connection-string changes, so a test can compare them exactly and see what a failed
 * command left alone.
 */
#include "server/app_directory_commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "unit/logic/logic_fixture.h"
#include "util/codec.h"
#include "util/connect_string.h"

namespace torvan::server {
namespace {

using logic::testing::FakeHost;
using logic::testing::Numbered;

// The table is built on the first call and lives until the program ends, so every host can keep a
// plain pointer to it.
logic::CommandTable& Table() {
  static logic::CommandTable table = [] {
    logic::CommandTable t = logic::testing::FixtureTable();
    BindAppDirectoryCommands(t);
    return t;
  }();
  return table;
}

// A host whose directory answers `reply` (or is unreachable when `down`).
class DirectoryHost : public FakeHost {
 public:
  DirectoryHost() {
    table = &Table();
    session.SetShareValue(18, "START<p>10.0.0.1<p>211<p>");
    session.DataConnectString = "START";
    // Script lines read these two values as @App and @Pwd.
    controls["App"].value = "shop";
    controls["Pwd"].value = "s3cret";
  }
  std::string DirectoryRequest(std::string_view query) override {
    // Recorded before the throw, so a request to an unreachable directory is counted as well.
    requests.emplace_back(query);
    if (down) throw std::runtime_error("directory down");
    return reply;
  }
  void SetDataConnectString(std::string_view connect) override {
    FakeHost::SetDataConnectString(connect);
    // Keeps every change, since a look at the final string alone would miss one that was later
    // undone.
    connectStrings.emplace_back(connect);
  }
  // Replaces the script of Button1, so a test can run several lines on one host.
  logic::RResult RunLine(const std::string& line) {
    SetScript("Button1", Numbered({line}));
    return Click("Button1");
  }
  std::string reply;
  bool down = false;
  std::vector<std::string> requests, connectStrings;
};

TEST(NewConnect, SwitchesToTheApplicationTheDirectoryNames) {
  DirectoryHost h;
  h.reply = "VYX_OK<p>db.host<p>1433<p>10.0.0.2<p>212<p>MSSQL";
  logic::RResult r = h.RunLine("NewConnect(@App;@Pwd;0)");
  ASSERT_TRUE(r.Id) << r.Info;
  ASSERT_EQ(h.requests.size(), 1u);
  EXPECT_EQ(h.requests[0], "Function=get_app_conn_info&HYDWID=shop&Password=s3cret");
  EXPECT_EQ(h.connects, std::vector<std::string>{"10.0.0.2:212"});
  EXPECT_EQ(h.session.DataConnectString,
            util::BuildConnectString("s3cret", "shop", "TORVAN_shop", "db.host", "1433", "MSSQL"));
}

TEST(NewConnect, DefaultReconnectsToTheStartApplicationWithoutTheDirectory) {
  DirectoryHost h;
  // Set to something else first, so that the return to START is a visible change.
  h.session.DataConnectString = "OTHER";
  logic::RResult r = h.RunLine("NewConnect(Default;;0)");
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_TRUE(h.requests.empty());
  EXPECT_EQ(h.connects, std::vector<std::string>{"10.0.0.1:211"});
  EXPECT_EQ(h.session.DataConnectString, "START");
}

TEST(NewConnect, DefaultWithoutAStartRecordAsksTheDirectory) {
  DirectoryHost h;
  // With the start record empty, Default is treated like any other application name and sent to
  // the directory with the given password.
  h.session.SetShareValue(18, "");
  h.reply = "VYX_OK<p>h<p>1<p>10.0.0.9<p>9<p>MSSQL";
  ASSERT_TRUE(h.RunLine("NewConnect(Default;pw;0)").Id);
  EXPECT_EQ(h.requests, std::vector<std::string>{"Function=get_app_conn_info&HYDWID=Default&Password=pw"});
}

TEST(NewConnect, FailuresKeepTheConnectionString) {
  struct Case {
    std::string line, reply, connectError, message;
    bool down;
  };
  // One case for each step that can fail: the directory refuses, the new server refuses after a
  // good answer, the start server refuses, and the directory cannot be reached.
  const Case cases[] = {
      {"NewConnect(shop;x;0)", "VYX_ERROR<p>wrong password", "", "获取新应用错误:VYX_ERROR<p>wrong password", false},
      {"NewConnect(shop;x;0)", "VYX_OK<p>h<p>1<p>a<p>2<p>MSSQL", "refused", "链接新应用错误:refused", false},
      {"NewConnect(Default;;0)", "", "refused", "链接默认应用错误:refused", false},
      {"NewConnect(shop;x;0)", "", "", "directory down", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " " + c.message);
    DirectoryHost h;
    h.reply = c.reply;
    h.connectError = c.connectError;
    h.down = c.down;
    logic::RResult r = h.RunLine(c.line);
    EXPECT_FALSE(r.Id);
    EXPECT_NE(r.Info.find(c.message), std::string::npos) << r.Info;
    EXPECT_EQ(h.session.DataConnectString, "START");
    // The setter was not called at all, so the string is changed only after a connect has
    // succeeded, not set and then restored.
    EXPECT_TRUE(h.connectStrings.empty());
  }
}

TEST(NewConnect, FlagOneSwitchesBackWhenTheRunEnds) {
  for (const std::string flag : {"1", "0"}) {
    SCOPED_TRACE(flag);
    DirectoryHost h;
    h.reply = "VYX_OK<p>h<p>1<p>10.0.0.2<p>212<p>MSSQL";
    ASSERT_TRUE(h.RunLine("NewConnect(shop;pw;" + flag + ")").Id);
    if (flag == "1") {
      // The second connect is the way back to the start application. It happens within the click,
      // because the run ends there.
      EXPECT_EQ(h.connects, (std::vector<std::string>{"10.0.0.2:212", "10.0.0.1:211"}));
      EXPECT_EQ(h.session.DataConnectString, "START");
    } else {
      EXPECT_EQ(h.connects, std::vector<std::string>{"10.0.0.2:212"});
      EXPECT_NE(h.session.DataConnectString, "START");
    }
  }
}

// The success and failure controls are the last two arguments. The placeholders x and y, arguments
// eleven and twelve, do not show up in the expected query.
std::string CreateLine(const std::string& ok, const std::string& fail) {
  return "CreateVYXUser(@App;Org;Ann;139;R1;Mk;138;Mt;137;T2;x;y;sql.h;1433;10.0.0.3;213;web.h;80;@Pwd;" +
         ok + ";" + fail + ")";
}

TEST(CreateVYXUser, SendsTheParametersInOrderWithHexNames) {
  DirectoryHost h;
  h.reply = "VYX_OK";
  h.AddScript("Done", Numbered({"MyAddJS(done)"}));
  logic::RResult r = h.RunLine(CreateLine("Done", "Failed"));
  ASSERT_TRUE(r.Id) << r.Info;
  ASSERT_EQ(h.requests.size(), 1u);
  // The four free-text names (Org, Ann, Mk, Mt) go as hex, so an ampersand or equals sign in a
  // name could not split the query. The other values go as they are.
  EXPECT_EQ(h.requests[0],
            "Function=create_vyx_app&HYDWID=shop&HYDWSM=" + util::TextToHex("Org") +
                "&AppUserTel=139&AppUserName=" + util::TextToHex("Ann") + "&RunType=R1&AppMakerName=" +
                util::TextToHex("Mk") + "&AppMakerTel=138&AppMaintenanceName=" + util::TextToHex("Mt") +
                "&AppMaintenanceTel=137&HYDWType=T2&SqlServerIP=sql.h&SqlServerPort=1433"
                "&DataServerIP=10.0.0.3&DataServerPort=213&WebServerIP=web.h&WebServerPort=80"
                "&Password=s3cret");
}

TEST(CreateVYXUser, RunsTheSuccessOrFailureControl) {
  struct Case {
    std::string reply, ok, fail, trace, share5, error;
  };
  // A failure reply is stored whole in share value 5, while success leaves it empty. An empty
  // control name runs nothing and is no error. A name that no control has fails the command, even
  // after the directory answered VYX_OK.
  const Case cases[] = {
      {"VYX_OK", "Done", "Failed", "done", "", ""},
      {"VYX_ERROR<p>exists", "Done", "Failed", "failed", "VYX_ERROR<p>exists", ""},
      {"VYX_ERROR<p>exists", "Done", "", "", "VYX_ERROR<p>exists", ""},
      {"VYX_OK", "", "Failed", "", "", ""},
      {"VYX_OK", "Missing", "Failed", "", "", "没有找到执行控件 : Missing"},
      {"VYX_ERROR", "Done", "Missing", "", "VYX_ERROR", "没有找到执行控件 : Missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply + " " + c.ok + " " + c.fail);
    DirectoryHost h;
    h.reply = c.reply;
    h.SetScript("Button1", Numbered({CreateLine(c.ok, c.fail)}));
    h.AddScript("Done", Numbered({"MyAddJS(done)"}));
    h.AddScript("Failed", Numbered({"MyAddJS(failed)"}));
    logic::RResult r = h.Click("Button1");
    // The trace shows which of the two controls ran, and that the other did not.
    EXPECT_EQ(h.Trace(), c.trace);
    EXPECT_EQ(h.session.ShareValue(5), c.share5);
    if (c.error.empty()) {
      EXPECT_TRUE(r.Id) << r.Info;
    } else {
      EXPECT_FALSE(r.Id);
      EXPECT_NE(r.Info.find(c.error), std::string::npos) << r.Info;
    }
  }
}

TEST(CreateVYXUser, AnUnreachableDirectoryFailsTheCommand) {
  DirectoryHost h;
  h.down = true;
  // With both control names empty, the error can only come from the request itself.
  logic::RResult r = h.RunLine(CreateLine("", ""));
  EXPECT_FALSE(r.Id);
  EXPECT_NE(r.Info.find("directory down"), std::string::npos) << r.Info;
}

}  // namespace
}  // namespace torvan::server
