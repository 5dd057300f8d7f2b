// A data server that stops answering holds up only the sessions waiting on it: the runtime's
// administrative commands and other sessions' events keep answering.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "integration/runtime_stack.h"
#include "support/browser_session.h"
#include "support/pending_request.h"

namespace torvan::testing {
namespace {

using std::chrono::milliseconds;

// The page gives a session two kinds of work. DataButton runs an UPDATE, so its click needs an
// answer from the data server, while LocalButton computes 20+22 into Label1 and needs none. WHERE
// 1=0 matches no row, so the UPDATE changes no data.
const char* kPage =
    "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nLabel1=Control\r\n"
    "DataButton=Control\r\nLocalButton=Control\r\n</Controls>\r\n<Control_Body>\r\nOutSideOpenPage=1\r\n"
    "</Control_Body>\r\n<Control_Label1>\r\nStart=20<c>30<c>8<c>200<c>30<c><c>0\r\n</Control_Label1>\r\n"
    "<Control_DataButton>\r\nStart=20<c>80<c>9<c>100<c>30<c><c>data\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=ExecSqlNoReturn(UPDATE TORVAN_Init_data SET SZLR=SZLR WHERE 1=0;0)\r\n"
    "</Control_DataButton>\r\n"
    "<Control_LocalButton>\r\nStart=20<c>130<c>9<c>100<c>30<c><c>local\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=Calculated(20+22;Label1;0;)\r\n</Control_LocalButton>\r\n";

// Takes the id from the first "create" op whose name starts with `name`, and returns an empty
// string when there is none. A longer name with the same beginning would match too, so callers
// must pass a prefix that fits one control.
std::string ClientIdOf(const BrowserSession& s, const std::string& name) {
  for (const auto& op : s.history())
    if (op["op"] == "create" && op["p"].value("name", "").rfind(name, 0) == 0) return op["id"];
  return {};
}

// Builds only the JSON body of a click. The test gives it to PendingRequest, so that several
// clicks can be outstanding at once.
std::string Click(const BrowserSession& s, const std::string& control) {
  return nlohmann::json{{"s", s.id()}, {"w", "w0"}, {"c", ClientIdOf(s, control)}, {"e", "click"},
                        {"p", nlohmann::json::array()}, {"v", nlohmann::json::object()}}
      .dump();
}

// Resumes the data server however the test ends.
struct Resume {
  pid_t pid;
  // Declared after the servers in the test, it is destroyed before them, so even after a failed
  // ASSERT the data server runs again by the time it is shut down.
  ~Resume() { ::kill(pid, SIGCONT); }
};

TEST(Stall, AFrozenDataServerHoldsUpOnlyTheSessionsWaitingOnIt) {
  TempDir dir;
  DataServerProcess data;
  CreateSystemTables(data, "");
  StorePage(data, "MainPage", kPage);
  WriteFile(dir.path() / "apps.ini", DirectoryEntry("demo", data.port));
  DirectoryProcess directory((dir.path() / "apps.ini").string());
  RuntimeProcess runtime(dir, "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory.port) + "\r\n");
  std::vector<std::unique_ptr<BrowserSession>> sessions;
  // Sessions 0 to 7 will wait on the data server; session 8 stays free for the local click.
  for (int i = 0; i < 9; ++i) {
    sessions.push_back(std::make_unique<BrowserSession>(runtime.port, "HYDWID=demo"));
    sessions.back()->reportScreen(390, 844);
    sessions.back()->follow();
    ASSERT_FALSE(sessions.back()->ended()) << sessions.back()->endHtml();
    // Without the button's id the later clicks would name no control, and the test could pass with
    // no session waiting.
    ASSERT_FALSE(ClientIdOf(*sessions.back(), "DataButton").empty());
  }

  // SIGSTOP leaves the process and its sockets in place, so requests get silence. Ending the
  // process would close the connections and give a quick error instead.
  ASSERT_EQ(::kill(data.process->pid(), SIGSTOP), 0);
  Resume resume{data.process->pid()};
  std::vector<std::unique_ptr<PendingRequest>> waiting;
  for (int i = 0; i < 8; ++i)
    waiting.push_back(std::make_unique<PendingRequest>(runtime.port, "/x/event", Click(*sessions[static_cast<std::size_t>(i)], "DataButton")));
  // The clicks reach their sessions and wait on the data server.
  std::this_thread::sleep_for(milliseconds(500));

  auto version = PendingRequest(runtime.port, "/Version", "").answer(milliseconds(1000));
  ASSERT_TRUE(version) << "/Version did not answer within 1 s";
  EXPECT_EQ(version->body(), "1.010");
  auto local = PendingRequest(runtime.port, "/x/event", Click(*sessions[8], "LocalButton")).answer(milliseconds(1000));
  ASSERT_TRUE(local) << "another session's event did not answer within 1 s";
  EXPECT_EQ(local->result_int(), 200u);
  // 20+22 reached the label, so the click's logic really ran while the data server was frozen.
  EXPECT_NE(local->body().find("\"caption\":\"42\""), std::string::npos) << local->body();
}

}  // namespace
}  // namespace torvan::testing
