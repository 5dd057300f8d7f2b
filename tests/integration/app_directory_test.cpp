// A session switches to another application of the directory and back, and registers a new
// application in the directory: real runtime, real directory, one data server per application.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "integration/runtime_stack.h"
#include "support/browser_session.h"

namespace torvan::testing {
namespace {

// A button whose script runs `first` and then writes the Marker row of the connected database
// into the label Out.
std::string Button(const std::string& name, int y, const std::string& first) {
  // The two script lines run in order, so the query reads the database that `first` leaves
  // connected. Marker holds the application's own id, so Out then shows "demo" or "shop".
  return "<Control_" + name + ">\r\nStart=20<c>" + std::to_string(y) + "<c>9<c>100<c>30<c><c>" +
         name + "\r\nExecLogical=OnlyLogical\r\nExecLogical.SQLString1=" + first +
         "\r\nExecLogical.SQLString2=GetAutoCode(Out;Q0|SELECT Name FROM Marker)\r\n</Control_" +
         name + ">\r\n";
}

// The first argument is the id of the new application and the last two name the controls to run on
// success and on refusal. 9999 is looked up in the directory's table later. This must stay above
// kPage, whose initializer uses it.
const std::string kCreate =
    "CreateVYXUser(newapp;Org;Ann;139;R1;Mk;138;Mt;137;T2;;;127.0.0.1;1433;127.0.0.1;9999;"
    "127.0.0.1;80;pw9;Created;Refused)";

// Both applications store this same page, so the buttons and Out have the same names whichever one
// is connected. Read begins with a calculation that touches neither the connection nor Out, and so
// reports the present state. Created writes 1 and Refused writes 2, which tells the outcomes
// apart.
const std::string kPage =
    "<Config>\r\nLogicalFunctionVarCh=;\r\n</Config>\r\n<Controls>\r\nOut=Control\r\nSwitch=Control\r\n"
    "Back=Control\r\nOnce=Control\r\nRead=Control\r\nCreate=Control\r\nCreated=Control\r\n"
    "Refused=Control\r\n</Controls>\r\n<Control_Body>\r\nOutSideOpenPage=1\r\n</Control_Body>\r\n"
    "<Control_Out>\r\nStart=20<c>30<c>8<c>200<c>30<c><c>0\r\n</Control_Out>\r\n" +
    Button("Switch", 100, "NewConnect(shop;secret;0)") + Button("Back", 140, "NewConnect(Default;;0)") +
    Button("Once", 180, "NewConnect(shop;secret;1)") + Button("Read", 220, "Calculated(1;ShareValue[3];0;)") +
    "<Control_Create>\r\nStart=20<c>260<c>9<c>100<c>30<c><c>Create\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=" + kCreate + "\r\n</Control_Create>\r\n"
    "<Control_Created>\r\nStart=20<c>300<c>9<c>100<c>30<c><c>Created\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=Calculated(1;Out;0;)\r\n</Control_Created>\r\n"
    "<Control_Refused>\r\nStart=20<c>340<c>9<c>100<c>30<c><c>Refused\r\nExecLogical=OnlyLogical\r\n"
    "ExecLogical.SQLString1=Calculated(2;Out;0;)\r\n</Control_Refused>\r\n";

// Finds a control's id by the name it was created with, page suffix included, such as Out_1. An
// unknown name throws, so a misspelt button does not pass for a click without effect.
std::string IdOf(const BrowserSession& s, const std::string& name) {
  for (const auto& op : s.history())
    if (op["op"] == "create" && op["p"].value("name", "") == name) return op["id"];
  throw std::runtime_error("no control " + name);
}

// Starts two applications behind one directory and one runtime, with the session on demo. Tests
// work through Click, which gives back what Out shows; derived fixtures change the directory's
// arguments and the runtime's configuration through two virtual methods.
class AppDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [data, app] : {std::pair{&demo_, "demo"}, std::pair{&shop_, "shop"}}) {
      CreateSystemTables(*data, "", app);
      StorePage(*data, "MainPage", kPage, app);
      ExecSql(*data, "CREATE TABLE Marker (Name nvarchar(20))", app);
      ExecSql(*data, std::string("INSERT INTO Marker (Name) VALUES ('") + app + "')", app);
    }
    WriteFile(table_, DirectoryEntry("demo", demo_.port) + DirectoryEntry("shop", shop_.port));
    // DirectoryArgs and Config are called here and not in a constructor, where a derived override
    // would not yet be reached.
    directory_ = std::make_unique<DirectoryProcess>(table_.string(), DirectoryArgs());
    runtime_ = std::make_unique<RuntimeProcess>(
        dir_, "DirectoryUrl=http://127.0.0.1:" + std::to_string(directory_->port) + "\r\n" + Config(),
        std::vector<std::string>{"demo", "shop"});
    session_ = std::make_unique<BrowserSession>(runtime_->port, "HYDWID=demo");
    session_->reportScreen(390, 844);
    session_->follow();
    ASSERT_FALSE(session_->ended()) << session_->endHtml();
  }

  virtual std::vector<std::string> DirectoryArgs() { return {}; }
  virtual std::string Config() { return {}; }

  // Clicks the button; the caption of the label Out afterwards (the browser is told of changes
  // only, so an unchanged caption keeps the one seen before).
  std::string Click(const std::string& button) {
    BrowserSession& s = *session_;
    nlohmann::json rq = {{"s", s.id()}, {"w", "w0"}, {"c", IdOf(s, button + "_1")}, {"e", "click"},
                         {"p", nlohmann::json::array()}, {"v", nlohmann::json::object()}};
    HttpReply r = HttpCall(runtime_->port, "POST", "/x/event", rq.dump());
    // Parsing without exceptions lets a reply that is not JSON be reported with its raw body
    // instead of a bare parse error.
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    if (j.is_discarded() || !j.contains("ops")) throw std::runtime_error("bad reply: " + r.body);
    // The kind of op is tested first, since reading a missing key from a const JSON value is not
    // allowed.
    for (const auto& op : j["ops"])
      if (op["op"] == "set" && op["p"].contains("caption") && op["id"] == IdOf(s, "Out_1"))
        out_ = op["p"]["caption"];
    return out_;
  }

  TempDir dir_;
  std::filesystem::path table_ = dir_.path() / "apps.ini";
  // Default arguments give the server of the demo application; shop needs its own database name
  // and id.
  DataServerProcess demo_;
  DataServerProcess shop_{"TORVAN_shop", "shop"};
  std::unique_ptr<DirectoryProcess> directory_;
  std::unique_ptr<RuntimeProcess> runtime_;
  std::unique_ptr<BrowserSession> session_;
  std::string out_;
};

// The third argument of NewConnect is 0 here, so the switch stays until another one. Default leads
// back without an id or a password being given.
TEST_F(AppDirectoryTest, NewConnectSwitchesTheSessionAndDefaultSwitchesBack) {
  EXPECT_EQ(Click("Read"), "demo");
  EXPECT_EQ(Click("Switch"), "shop");
  EXPECT_EQ(Click("Read"), "shop");  // the switch outlives the run
  EXPECT_EQ(Click("Back"), "demo");
  EXPECT_EQ(Click("Read"), "demo");
}

// With 1 as third argument the switch lasts for the rest of the same run: the second line of Once
// still reads shop, and the next click reads demo.
TEST_F(AppDirectoryTest, TheRestoreFlagSwitchesBackWhenTheRunEnds) {
  EXPECT_EQ(Click("Once"), "shop");
  EXPECT_EQ(Click("Read"), "demo");
}

TEST_F(AppDirectoryTest, CreateVYXUserRegistersTheApplicationOnce) {
  EXPECT_EQ(Click("Create"), "1");
  // The table is read from disk, so the test sees what the directory stored and not just what the
  // page was told.
  std::ifstream in(table_);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[newapp]"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("DataServerPort=9999"), std::string::npos) << text.str();
  EXPECT_EQ(Click("Create"), "2");  // the directory refuses a second record of that id
}

// A directory that guards registering with a password, and runtimes that know it or not.
class RegisterKeyTest : public AppDirectoryTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // Runs inside the base SetUp, when dir_ already exists. hash-key takes the password from
  // standard input, and the file receives its output, not the password.
  std::vector<std::string> DirectoryArgs() override {
    auto hashed = RunProgram({"/bin/sh", "-c", "echo 'Reg-Pass' | " + std::string(kDirectoryBin) + " hash-key"});
    WriteFile(dir_.path() / "register.key", hashed.output);
    return {"--register-key-file", (dir_.path() / "register.key").string()};
  }
  // For an empty parameter the setting is left out altogether, which stands for a runtime that
  // knows no password.
  std::string Config() override { return GetParam().empty() ? "" : "DirectoryRegisterKey=" + GetParam() + "\r\n"; }
};

TEST_P(RegisterKeyTest, OnlyTheRightPasswordRegisters) {
  const bool right = GetParam() == "Reg-Pass";
  EXPECT_EQ(Click("Create"), right ? "1" : "2");
  std::ifstream in(table_);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find("[newapp]") != std::string::npos, right) << text.str();
  // Holds for accepted and refused attempts alike: the password must not end up in the table.
  EXPECT_EQ(text.str().find("Reg-Pass"), std::string::npos);
}

// The second value differs from the right one in letter case alone, so the comparison has to be
// exact.
INSTANTIATE_TEST_SUITE_P(Keys, RegisterKeyTest, ::testing::Values("Reg-Pass", "reg-pass", ""));

}  // namespace
}  // namespace torvan::testing
