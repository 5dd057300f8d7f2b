/*
 * Runs interface commands as scripts through the real interpreter and checks what they leave
 * behind: control properties, session values, recorded JavaScript, alerts and dialog calls. Each
 * test starts on a freshly built page, and Run returns a result whose Id tells success and whose
 * Info carries the error text. State stays in the fixture between Run calls of one test, so later
 * calls see earlier effects.
 */
#include "controls/commands/ui_commands.h"

#include <gtest/gtest.h>

#include "logic/macros.h"
#include "unit/uicommands/ui_fixture.h"
#include "webui/controls.h"

namespace torvan::controls {
namespace {

using testing::UiFixture;

// The leading :: is needed because inside torvan::controls the plain name testing means the
// fixture's own namespace, not GoogleTest's.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    // MELCode is absent from this list although a test looks it up, so it has to come from
    // building Code, while MSBCode is a control of its own here.
    f.Build({{"A", 1, {}},
             {"B", 1, {}},
             {"Code", 13, {}},
             {"MSBCode", 8, {}},
             {"L1", 8, {}},
             {"Bar", 15, {"Min=0", "Max=100", "Position=0"}},
             {"Btn", 9, {}}});
  }
  UiFixture f;
};

TEST_F(Commands, SetPageCaptionEscapesTheTitle) {
  f.host.session.ShareValueData.setValue("t", "It's \"x\"\r\n</title>");
  ASSERT_TRUE(f.Run({"SetPageCaption(Plain)", "SetPageCaption(@ShareList(t))"}).Id);
  ASSERT_EQ(f.host.javaScript.size(), 2u);
  // Set as text, so markup in a title is shown and never run.
  EXPECT_EQ(f.host.javaScript[0], "$('title').text('Plain');");
  // The reference is replaced before escaping, so the quotes and the line break from the session
  // value arrive as backslash sequences inside the script's string.
  EXPECT_EQ(f.host.javaScript[1], "$('title').text('It\\'s \\\"x\\\"\\r\\n</title>');");
}

// Names are handled from left to right with no rollback: A is already disabled when Nope fails,
// and B is never reached.
TEST_F(Commands, EnabledButtonStopsAtTheFirstMissingName) {
  logic::RResult r = f.Run({"EnabledButton(A,Nope,B;0)"});
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "没有找到进行此操作的控件:1");
  EXPECT_FALSE(f.Find("A")->enabled());
  EXPECT_TRUE(f.Find("B")->enabled());
  ASSERT_TRUE(f.Run({"EnabledButton(A,B;1)"}).Id);
  EXPECT_TRUE(f.Find("A")->enabled());
}

TEST_F(Commands, VisibleControlMovesAndResizesByPosition) {
  webui::Control& a = *f.Find("A");
  webui::Control& b = *f.Find("B");
  const int aw = a.width(), bl = b.left(), bt = b.top();
  // Positions and sizes are lists split by |, matched to the names by index. "10,20|" moves A and
  // leaves B alone, while "|200,50" resizes only B. An empty entry keeps the old values.
  ASSERT_TRUE(f.Run({"VisibleControl(A,B;0)", "VisibleControl(A,B;1;10,20|;|200,50)"}).Id);
  EXPECT_TRUE(a.visible());
  EXPECT_EQ(a.left(), 10);
  EXPECT_EQ(a.top(), 20);
  EXPECT_EQ(a.width(), aw);
  EXPECT_EQ(b.width(), 200);
  EXPECT_EQ(b.height(), 50);
  EXPECT_EQ(b.left(), bl);
  EXPECT_EQ(b.top(), bt);
}

TEST_F(Commands, VisibleControlTakesTheCompanionsOfKind13AndNamesTheMissingOne) {
  ASSERT_TRUE(f.Run({"VisibleControl(Code;0)"}).Id);
  EXPECT_FALSE(f.Find("Code")->visible());
  EXPECT_FALSE(f.Find("MELCode")->visible());
  EXPECT_FALSE(f.Find("MSBCode")->visible());
  logic::RResult r = f.Run({"VisibleControl(A,Ghost;0)"});
  EXPECT_EQ(r.Info, "没有找到进行此操作的控件Ghost:1");
  // A was hidden before Ghost failed, and the failure does not show it again.
  EXPECT_FALSE(f.Find("A")->visible());
}

// Without a third argument the number colours the text, and with 1 it colours the background.
TEST_F(Commands, SetControlFontColorTextOrBackground) {
  ASSERT_TRUE(f.Run({"SetControlFontColor(L1;255)"}).Id);
  EXPECT_EQ(f.Find("L1")->font().color, 255);
  ASSERT_TRUE(f.Run({"SetControlFontColor(L1;255;1)"}).Id);
  EXPECT_EQ(f.Find("L1")->color(), 255);
  EXPECT_EQ(f.Run({"SetControlFontColor(L1,Z;1)"}).Info, "没有找到进行此操作的控件Z:1");
}

TEST_F(Commands, SetProgressBarLimitsWithDefaults) {
  auto& bar = f.As<webui::TUniProgressBar>("Bar");
  // The third argument is the maximum and the fifth the minimum. Text that is no number falls back
  // to 100 and 0, as the next call shows, instead of keeping 250 and 5.
  ASSERT_TRUE(f.Run({"SetProgressBar(Bar;0;250;0;5)"}).Id);
  EXPECT_EQ(bar.max(), 250);
  EXPECT_EQ(bar.min(), 5);
  ASSERT_TRUE(f.Run({"SetProgressBar(Bar;0;x;0;y)"}).Id);
  EXPECT_EQ(bar.max(), 100);
  EXPECT_EQ(bar.min(), 0);
  EXPECT_EQ(f.Run({"SetProgressBar(Nope;0;1;0;1)"}).Info, "没有找到进行此操作的控件Nope:1");
}

TEST_F(Commands, WriteInfoToControlAndItsFailure) {
  // The target may be a control or a ShareValue slot. The second command reads @A when its turn
  // comes, so it sees the text the first one has just written.
  ASSERT_TRUE(f.Run({"WriteInfoToControl(A;hello)", "WriteInfoToControl(ShareValue[3];@A)"}).Id);
  EXPECT_EQ(f.As<webui::TUniEdit>("A").text(), "hello");
  EXPECT_EQ(f.host.session.ShareValue(3), "hello");
  EXPECT_EQ(f.Run({"WriteInfoToControl(Nope;1)"}).Info, "没有找到数据存放控件Nope:1");
}

// Mode 0 navigates the current page and mode 1 opens a window. Mode 2 succeeds as well but adds no
// script, hence two entries for three commands. Quotes in the address are escaped to stay inside
// the string.
TEST_F(Commands, OpenNewWindowModes) {
  f.host.session.ShareValueData.setValue("u", "http://x/?a=\"1\"");
  ASSERT_TRUE(f.Run({"OpenNewWindow(0;@ShareList(u))", "OpenNewWindow(1;http://y)",
                     "OpenNewWindow(2;http://z)"})
                  .Id);
  EXPECT_EQ(f.host.javaScript,
            (std::vector<std::string>{"window.location.href=\"http://x/?a=\\\"1\\\"\";",
                                      "window.open(\"http://y\");"}));
}

// The leading space and mixed case must not hide the scheme. The address is swapped for "#" and
// the command still succeeds.
TEST_F(Commands, OpenNewWindowRefusesScriptAddresses) {
  f.host.session.ShareValueData.setValue("u", " JavaScript:alert(1)");
  ASSERT_TRUE(f.Run({"OpenNewWindow(0;@ShareList(u))", "OpenNewWindow(1;data:text/html,x)"}).Id);
  EXPECT_EQ(f.host.javaScript,
            (std::vector<std::string>{"window.location.href=\"#\";", "window.open(\"#\");"}));
}

struct MusicCase {
  std::string args, js;
};
// Commands already derives from GoogleTest's Test, so only the parameter interface is added, and
// SetUp still builds the page.
class PlayMusicTable : public Commands, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(PlayMusicTable, Snippet) {
  ASSERT_TRUE(f.Run({"PlayMusic(" + GetParam().args + ")"}).Id);
  // Exactly one script is sent even when the expected text is empty, as for mode 9.
  ASSERT_EQ(f.host.javaScript.size(), 1u);
  EXPECT_EQ(f.host.javaScript[0], GetParam().js);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayMusicTable,
    ::testing::Values(
        MusicCase{"M;0;a.mp3;0",
                  "$(\"#M\").attr(\"src\",\"http://h/app/UIPicture/a.mp3\");$(\"#M\")[0].load();"
                  "$(\"#M\")[0].play();"},
        MusicCase{"M;0;;0", "$(\"#M\")[0].load();$(\"#M\")[0].play();"},
        MusicCase{"M;1;;0", "$(\"#M\")[0].load();"}, MusicCase{"M;2;;0", "$(\"#M\")[0].play();"},
        MusicCase{"M;3;;0", "$(\"#M\")[0].pause();"},
        MusicCase{"M;4;http://s/v.mp4;1", "$(\"#M\").attr(\"src\",\"http://s/v.mp4\");"},
        MusicCase{"M;4;;1", "$(\"#M\").attr(\"src\",\"\");"}, MusicCase{"M;4;x;7", ""},
        MusicCase{"M;9;x;0", ""},
        MusicCase{"M\";0;a\"b;1",
                  "$(\"#M\\\"\").attr(\"src\",\"a\\\"b\");$(\"#M\\\"\")[0].load();"
                  "$(\"#M\\\"\")[0].play();"}));

TEST_F(Commands, GetControlJSNamePublishesTheClientId) {
  ASSERT_TRUE(f.Run({"GetControlJSName(A;idOfA)", "GetControlJSName(Nope;x)"}).Id);
  const std::string id = f.Find("A")->jsId();
  // The id lands in slot 2 and under the given name. The failed lookup of Nope leaves slot 2 as it
  // was and does not stop the script.
  EXPECT_EQ(f.host.session.ShareValue(2), id);
  EXPECT_EQ(f.host.session.ShareValueData.value("idOfA"), id);
  EXPECT_EQ(f.host.session.ShareValueData.value("x"), "");
}

TEST_F(Commands, MyAddJSSendsTheWholeTextSubstituted) {
  f.As<webui::TUniEdit>("A").setText("v");
  // The semicolon inside the argument must not split it, since the text is sent as one script.
  ASSERT_TRUE(f.Run({"MyAddJS(alert('@A');var x=1;)"}).Id);
  ASSERT_EQ(f.host.javaScript.size(), 1u);
  EXPECT_EQ(f.host.javaScript[0], "alert('v');var x=1;");
}

// Unlike EnabledButton, a missing name only raises an alert and the remaining names are still
// cleared. ShareList(k) as a target empties that session entry.
TEST_F(Commands, ClearControlGoesOnPastAMissingName) {
  f.As<webui::TUniEdit>("A").setText("1");
  f.As<webui::TUniEdit>("B").setText("2");
  f.host.session.ShareValueData.setValue("k", "v");
  ASSERT_TRUE(f.Run({"ClearControl(A,Nope,B,ShareList(k))"}).Id);
  EXPECT_EQ(f.As<webui::TUniEdit>("A").text(), "");
  EXPECT_EQ(f.As<webui::TUniEdit>("B").text(), "");
  EXPECT_EQ(f.host.session.ShareValueData.value("k"), "");
  EXPECT_EQ(f.host.alerts, (std::vector<std::string>{"控件:Nope 不存在"}));
}

// --- MyShowMessage -------------------------------------------------------------------------------

TEST_F(Commands, MyShowMessageAlertOnly) {
  // Type 3 shows a plain alert, opens no dialog and lets the next script line run.
  logic::RResult r = f.Run({"MyShowMessage(Saved;;;;3)", "WriteInfoToControl(A;after)"});
  EXPECT_TRUE(r.Id);
  EXPECT_EQ(f.host.alerts, (std::vector<std::string>{"Saved"}));
  EXPECT_TRUE(f.host.dialogCalls.empty());
  EXPECT_EQ(f.As<webui::TUniEdit>("A").text(), "after");
}

TEST_F(Commands, MyShowMessageMessageWithCloseTimeAndTwoSubstitutions) {
  f.host.session.ShareValueData.setValue("m", "@B");
  f.As<webui::TUniEdit>("B").setText("deep");
  // Text is substituted twice: @ShareList(m) gives "@B", which then gives "deep".
  ASSERT_TRUE(f.Run({"MyShowMessage(@ShareList(m) !;page.html;200;300;0;5)"}).Id);
  ASSERT_EQ(f.host.dialogCalls.size(), 1u);
  const auto& d = f.host.dialogCalls[0];
  EXPECT_EQ(d.text, "deep !");
  EXPECT_EQ(d.file, "page.html");
  EXPECT_EQ(d.height, "200");
  EXPECT_EQ(d.width, "300");
  EXPECT_EQ(d.type, 0);
  EXPECT_EQ(d.closeTime, 5);
  // Type 1 drops its close time of 5. The type "zz" is no number and counts as 0, so its 7 is
  // kept.
  ASSERT_TRUE(f.Run({"MyShowMessage(x;;;;1;5)", "MyShowMessage(x;;;;zz;7)"}).Id);
  EXPECT_EQ(f.host.dialogCalls[1].closeTime, 0);  // only messages count down
  EXPECT_EQ(f.host.dialogCalls[2].type, 0);
  EXPECT_EQ(f.host.dialogCalls[2].closeTime, 7);
}

TEST_F(Commands, MyShowMessageShareListShowsTheWholeList) {
  f.host.session.ShareValueData.setValue("a", "1");
  f.host.session.ShareValueData.setValue("b", "2");
  // The bare word ShareList stands for the whole list, one name=value line per entry.
  ASSERT_TRUE(f.Run({"MyShowMessage(ShareList;;;;0)"}).Id);
  EXPECT_EQ(f.host.dialogCalls.at(0).text, "a=1\r\nb=2\r\n");
}

TEST_F(Commands, MyShowMessageConfirmationSuspendsAndSavesTheOrderLists) {
  logic::RResult r = f.Run({"MyShowMessage(Sure?;;;;2;3,4;5)", "WriteInfoToControl(A;no)",
                            "WriteInfoToControl(A;ok)", "WriteInfoToControl(B;ok)",
                            "WriteInfoToControl(B;cancel)"});
  EXPECT_TRUE(r.Id);
  EXPECT_EQ(f.As<webui::TUniEdit>("A").text(), "");
  ASSERT_EQ(f.host.dialogCalls.size(), 1u);
  EXPECT_EQ(f.host.dialogCalls[0].type, 2);
  EXPECT_EQ(f.host.dialogCalls[0].closeTime, 0);
  const util::TextList& u = f.host.session.UserList;
  // Keys start with page number and control name, "1.Runner", which ties the saved line lists to
  // the script that asked.
  EXPECT_EQ(u.value("1.Runner.MessageDlgButton.True"), "3,4");
  EXPECT_EQ(u.value("1.Runner.MessageDlgButton.Cancel"), "5");
  EXPECT_EQ(u.value("1.Runner.MessageDlgButton.PageCount"), "1");
  EXPECT_EQ(f.host.session.MessageDlgPageNameAndControlName, "1.Runner");

  // OK runs lines 3 and 4 only; Cancel runs line 5 only.
  ASSERT_TRUE(f.RunControl("Runner", logic::kModeDialogOk).Id);
  EXPECT_EQ(f.As<webui::TUniEdit>("A").text(), "ok");
  EXPECT_EQ(f.As<webui::TUniEdit>("B").text(), "ok");
  ASSERT_TRUE(f.RunControl("Runner", logic::kModeDialogCancel).Id);
  EXPECT_EQ(f.As<webui::TUniEdit>("B").text(), "cancel");
}

}  // namespace
}  // namespace torvan::controls
