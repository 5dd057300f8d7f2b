// Named browser events of the main page reach their handlers; unknown names and other letter
// case are ignored; a malformed parameter fails only its own request; timer ticks run the
// timer's script.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "integration/runtime_stack.h"
#include "support/browser_session.h"

namespace torvan::testing {
namespace {

// Label1 starts at 0 and is where both scripts show their result. Button1 is tied to the list box
// by AddButton and doubles the stored Return1; Tick adds 1 to whatever Label1 holds, so its
// results build on each other.
const char* kPage =
    "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nLabel1=Control\r\n"
    "ListBox1=Control\r\nButton1=Control\r\nTick=Control\r\n</Controls>\r\n"
    "<Control_Body>\r\nOutSideOpenPage=1\r\n"
    "</Control_Body>\r\n<Control_Label1>\r\nStart=20<c>30<c>8<c>200<c>30<c><c>0\r\n</Control_Label1>\r\n"
    "<Control_ListBox1>\r\nStart=20<c>80<c>12<c>200<c>100\r\nAddButton=Button1\r\n</Control_ListBox1>\r\n"
    "<Control_Button1>\r\nStart=20<c>200<c>9<c>100<c>30<c><c>按钮\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=Calculated(@ShareList(Return1)*2;Label1;0;)\r\n</Control_Button1>\r\n"
    "<Control_Tick>\r\nStart=0<c>0<c>100<c>0<c>0\r\nInterval=60\r\n"
    "ExecLogical.SQLString1=Calculated(@Label1+1;Label1;0;)\r\n</Control_Tick>\r\n";

class EventsTest : public ::testing::Test {
 protected:
  // Each step needs a port from the one before: the directory entry names the data server, and the
  // runtime's configuration names the directory.
  void SetUp() override {
    CreateSystemTables(data_, "");
    StorePage(data_, "MainPage", kPage);
    WriteFile(dir_.path() / "apps.ini", DirectoryEntry("demo", data_.port));
    directory_ = std::make_unique<DirectoryProcess>((dir_.path() / "apps.ini").string());
    runtime_ = std::make_unique<RuntimeProcess>(
        dir_, "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory_->port) + "\r\n");
    session_ = std::make_unique<BrowserSession>(runtime_->port, "HYDWID=demo");
    session_->reportScreen(390, 844);
    session_->follow();
    ASSERT_FALSE(session_->ended()) << session_->endHtml();
  }

  // A set op without a caption counts as having an empty one, so ask for a non-empty caption.
  static bool SetsCaption(const nlohmann::json& ops, const std::string& caption) {
    for (const auto& op : ops)
      if (op["op"] == "set" && op["p"].value("caption", "") == caption) return true;
    return false;
  }

  // Destroyed from the bottom up, so the session and the processes are gone before the temporary
  // directory.
  TempDir dir_;
  DataServerProcess data_;
  std::unique_ptr<DirectoryProcess> directory_;
  std::unique_ptr<RuntimeProcess> runtime_;
  std::unique_ptr<BrowserSession> session_;
};

TEST_F(EventsTest, ListBoxButtonStoresReturnParametersBeforeTheScriptRuns) {
  // The script reads Return1 from the share list, so 42, twice the 21 sent here, appears only if
  // the parameter was stored first.
  auto ops = session_->event("MyListBox_AddButton",
                             {"RunTimeName=ListBox1_1", "Return1=21", "ReturnName=x"});
  EXPECT_TRUE(SetsCaption(ops, "42")) << ops.dump();
}

TEST_F(EventsTest, UnknownNamesAndOtherLetterCaseAreIgnored) {
  EXPECT_TRUE(session_->event("NoSuchEvent").empty());
  EXPECT_TRUE(session_->event("mylistbox_addbutton", {"RunTimeName=ListBox1_1", "Return1=1"}).empty());
  // The event name is known here, but LC names no control, so there is nothing to run.
  EXPECT_TRUE(session_->event("MyMusicPlayed", {"LC=", "PC=1"}).empty());
}

TEST_F(EventsTest, MalformedPageNumberFailsOnlyThatRequest) {
  // Both events expect a number for the page and get letters, one in PageCount and the other in
  // PC.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"ExecLogical_AfterClosePulicForm", {"PageCount=abc", "ControlName=Button1"}},
      {"MyMusicPlayed", {"LC=Button1", "PC=abc"}},
  };
  int n = 0;
  for (const auto& [event, params] : cases) {
    SCOPED_TRACE(event);
    auto ops = session_->event(event, params);
    // A single op means that the alert is the whole answer: the script of Button1 did not run.
    ASSERT_EQ(ops.size(), 1u) << ops.dump();
    EXPECT_EQ(ops[0]["op"], "alert");
    EXPECT_NE(ops[0]["text"].get<std::string>().find("'abc' is not a valid integer value"),
              std::string::npos);
    // The session goes on.
    ++n;
    // n changes the value each time, giving captions 2 and then 4. A repeated caption would not be
    // sent again, and the check would fail although the session works.
    auto again = session_->event("MyListBox_AddButton", {"RunTimeName=ListBox1_1", "Return1=" + std::to_string(n)});
    EXPECT_TRUE(SetsCaption(again, std::to_string(2 * n))) << again.dump();
  }
}

TEST_F(EventsTest, TimerTicksRunTheTimerScriptAndOthersAreDroppedQuietly) {
  // Label1 holds 0, so the first tick gives 1 and the next one 2.
  auto ops = session_->event("MyVYXClientTimer", {"TimerName=Tick"});
  EXPECT_TRUE(SetsCaption(ops, "1")) << ops.dump();
  // The page parameter of a rebound timer is not what decides the page.
  ops = session_->event("MyVYXClientTimer", {"PageCount=abc", "TimerName=Tick"});
  EXPECT_TRUE(SetsCaption(ops, "2")) << ops.dump();
  // A name that matches no timer gives an empty reply, with no alert.
  EXPECT_TRUE(session_->event("MyVYXClientTimer", {"TimerName=Nope"}).empty());
  EXPECT_TRUE(session_->event("MyVYXClientTimer", {"TimerName=AllTimerPageCountList"}).empty());
}

}  // namespace
}  // namespace torvan::testing
