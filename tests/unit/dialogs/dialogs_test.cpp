/*
 * Drives each of the session's dialogs as a browser would and checks both sides of the result: the
 * state of the controls, and the operations sent back in the reply. Events and requests go in
 * through the test environment, and the helpers pick the JavaScript lines and window closings out
 * of what it returns. Dialog objects are reused within a test, so many checks are about what a
 * second showing must reset.
 */
#include <gtest/gtest.h>

#include "dialogs/session_dialogs.h"
#include "logic/session_state.h"
#include "unit/uicommands/ui_fixture.h"
#include "webui/controls.h"
#include "webui/window.h"

namespace torvan::dialogs {
namespace {

using controls::testing::UiFixture;
using controls::testing::WriteFile;
using nlohmann::json;

// JavaScript lines of a reply, in order.
std::vector<std::string> Scripts(const json& ops) {
  std::vector<std::string> out;
  for (const auto& op : ops) {
    if (op.value("op", "") == "js") out.push_back(op.value("code", ""));
  }
  return out;
}

// Compares the window id as well, so that the closing of another window does not count. Operations
// without these keys read as empty and are passed over.
bool Closes(const json& ops, const webui::Window& w) {
  for (const auto& op : ops) {
    if (op.value("op", "") == "closeWindow" && op.value("w", "") == w.id()) return true;
  }
  return false;
}

// Gives every test a page with the edits A and B and a fresh set of dialogs. The operations caused
// by building the page are dropped, so that a test sees only its own. f comes before dialogs,
// which are constructed from its session.
class Dialogs : public ::testing::Test {
 protected:
  Dialogs() : dialogs(f.host.env.session(), f.host.session, &f.host) {
    f.Build({{"A", 1, {}}, {"B", 1, {}}});
    f.host.env.takeOps();
  }
  webui::TestEnv& env() { return f.host.env; }
  UiFixture f;
  SessionDialogs dialogs;
};

TEST_F(Dialogs, MessageDialogLayoutByType) {
  TMyMessageDlg& d = dialogs.MessageDlg();
  EXPECT_EQ(d.window().jsName(), "MyMessageDlg");
  EXPECT_EQ(d.window().caption(), "提示");
  EXPECT_FALSE(d.window().visible());
  d.MyMessageDlgShow("Hello", "", "", "", 0, 0);
  EXPECT_TRUE(d.window().visible());
  EXPECT_EQ(d.textPanel().caption(), "Hello");
  EXPECT_TRUE(d.textPanel().visible());
  EXPECT_FALSE(d.htmlFrame().visible());
  EXPECT_TRUE(d.closeButton().visible());
  EXPECT_FALSE(d.okButton().visible());
  EXPECT_FALSE(d.countdownLabel().visible());
  // Empty size fields leave the window at its default width.
  EXPECT_EQ(d.window().width(), 267);

  // Confirmation: OK and cancel only; a height that is no integer keeps the size.
  d.MyMessageDlgShow("Sure?", "", "abc", "300", 2, 0);
  EXPECT_FALSE(d.closeButton().visible());
  EXPECT_TRUE(d.okButton().visible());
  EXPECT_TRUE(d.cancelButton().visible());
  // The valid width 300 is dropped along with the bad height, so the window stays at 267 by 336.
  EXPECT_EQ(d.window().width(), 267);
  EXPECT_EQ(d.window().height(), 336);
  d.MyMessageDlgShow("Sized", "", "200", "300", 0, 0);
  EXPECT_EQ(d.window().width(), 300);
  EXPECT_EQ(d.window().height(), 200);
  EXPECT_TRUE(d.okButton().mask().enabled);
  EXPECT_EQ(d.okButton().mask().text, "正在加载中,请稍候...");
}

TEST_F(Dialogs, HtmlPageLoadedWithSystemUrlOrMissingFileMessage) {
  WriteFile(f.dir / "UIPicture" / "p.html", "<img src=\"@SystemUrl/a.png\">");
  TMyMessageDlg& d = dialogs.MessageDlg();
  d.MyMessageDlgShow("", "p.html", "", "", 1, 0);
  EXPECT_TRUE(d.htmlFrame().visible());
  EXPECT_FALSE(d.textPanel().visible());
  // The placeholder @SystemUrl in the page is replaced with the application's address before the
  // frame gets it.
  EXPECT_EQ(d.htmlFrame().html(), "<img src=\"http://h/app/a.png\">");
  // The same dialog has just shown a page, so the frame must be hidden again when the text panel
  // takes over with the path that was not found.
  d.MyMessageDlgShow("", "none.html", "", "", 1, 0);
  EXPECT_FALSE(d.htmlFrame().visible());
  EXPECT_TRUE(d.textPanel().visible());
  EXPECT_EQ(d.textPanel().caption(), "没有找到显示文件:" + f.dir.string() + "/UIPicture/none.html");
  EXPECT_TRUE(d.closeButton().visible());
}

// Follows a countdown from 3. Showing the dialog asks for the first tick at once; each tick lowers
// the number and asks for the next one after 1000 ms, so the label reads 2, then 1, and the third
// tick closes the window. The dialog is of type 2, yet no MessageDlgButton request is sent, so
// neither the OK nor the cancel lines would run.
TEST_F(Dialogs, CountdownClosesItselfWithoutAnswering) {
  TMyMessageDlg& d = dialogs.MessageDlg();
  d.MyMessageDlgShow("Bye", "", "", "", 2, 3);
  json ops = env().takeOps();
  EXPECT_EQ(Scripts(ops),
            (std::vector<std::string>{"ajaxRequest(MyMessageDlg.window,'GoCloseTime',[]);"}));
  EXPECT_TRUE(d.countdownLabel().visible());

  const std::string again =
      "setTimeout(\"ajaxRequest(MyMessageDlg.window,'GoCloseTime',[]);\",1000);";
  ops = env().ajax(d.window(), "GoCloseTime");
  EXPECT_EQ(d.countdownLabel().caption(), "2 秒后关闭窗口");
  EXPECT_EQ(Scripts(ops), std::vector<std::string>{again});
  ops = env().ajax(d.window(), "GoCloseTime");
  EXPECT_EQ(d.countdownLabel().caption(), "1 秒后关闭窗口");
  ops = env().ajax(d.window(), "GoCloseTime");
  EXPECT_TRUE(Closes(ops, d.window()));
  EXPECT_TRUE(Scripts(ops).empty());
  EXPECT_FALSE(d.window().visible());
  // A late tick does nothing.
  ops = env().ajax(d.window(), "GoCloseTime");
  EXPECT_TRUE(Scripts(ops).empty());
  EXPECT_EQ(d.CloseTime(), 0);
}

TEST_F(Dialogs, NoCountdownBelowOne) {
  TMyMessageDlg& d = dialogs.MessageDlg();
  d.MyMessageDlgShow("x", "", "", "", 0, 0);
  EXPECT_TRUE(Scripts(env().takeOps()).empty());
  EXPECT_FALSE(d.countdownLabel().visible());
  // A tick that arrives without a countdown must not close the dialog or start a chain of further
  // ticks.
  json ops = env().ajax(d.window(), "GoCloseTime");
  EXPECT_TRUE(d.window().visible());
  EXPECT_TRUE(Scripts(ops).empty());
}

TEST_F(Dialogs, ButtonsAnswerTheMainPageWithTheKey) {
  TMyMessageDlg& d = dialogs.MessageDlg();
  // The key names the place where the script stopped and goes back with the answer. Its apostrophe
  // has to be escaped, because the key ends up inside a quoted JavaScript string: Btn'x is sent as
  // Btn\'x. It is set once and serves both answers below.
  f.host.session.MessageDlgPageNameAndControlName = "1.Btn'x";
  d.MyMessageDlgShow("?", "", "", "", 2, 0);
  env().takeOps();
  json ops = env().event(d.okButton(), "click");
  EXPECT_TRUE(Closes(ops, d.window()));
  EXPECT_EQ(Scripts(ops),
            (std::vector<std::string>{
                "ajaxRequest(MainForm.window,'MessageDlgButton',['OkOrCancel=mrOK;1.Btn\\'x']);"}));
  d.MyMessageDlgShow("?", "", "", "", 2, 0);
  ops = env().event(d.cancelButton(), "click");
  EXPECT_EQ(
      Scripts(ops),
      (std::vector<std::string>{
          "ajaxRequest(MainForm.window,'MessageDlgButton',['OkOrCancel=mrCANCEL;1.Btn\\'x']);"}));
  // With type 0 there is nothing to resume, so closing sends no request.
  d.MyMessageDlgShow("?", "", "", "", 0, 0);
  ops = env().event(d.closeButton(), "click");
  EXPECT_TRUE(Closes(ops, d.window()));
  EXPECT_TRUE(Scripts(ops).empty());
}

TEST_F(Dialogs, DictionaryPickerWritesFieldsAndAsksForTheFollowUp) {
  TDictionaryForm& p = dialogs.Dictionary();
  // Items are split at "--" and the numbers count parts from 1. For the second item, A gets part
  // 2, "Pear"; B has no number in the list and gets the first part, "k2".
  p.ControlNameList = "A,B";
  p.ReturnNumList = "2";
  p.PageCount = UiFixture::kPage;
  p.SetItems({"k1--Apple--Red", "k2--Pear--Green"});
  p.Show();
  env().takeOps();
  // The last argument is the control state the browser sends along with the event; itemIndex
  // counts from 0.
  json ops = env().event(p.list(), "click", {}, {{p.list().jsId(), {{"itemIndex", 1}}}});
  EXPECT_EQ(f.As<webui::TUniEdit>("A").text(), "Pear");
  EXPECT_EQ(f.As<webui::TUniEdit>("B").text(), "k2");
  EXPECT_TRUE(Closes(ops, p.window()));
  EXPECT_TRUE(Scripts(ops).empty());

  // With these two shared values set, a pick also asks the main page to carry on for the named
  // control. The pick above, made without them, sent no request.
  f.host.session.ShareValueData.setValue("System_RunTime_Use_ControlName", "Btn");
  f.host.session.ShareValueData.setValue("System_RunTime_Use_PageCount", "1");
  p.Show();
  ops = env().event(p.list(), "click", {}, {{p.list().jsId(), {{"itemIndex", 0}}}});
  EXPECT_EQ(f.As<webui::TUniEdit>("A").text(), "Apple");
  EXPECT_EQ(Scripts(ops), (std::vector<std::string>{
                              "ajaxRequest(MainForm.window,'GetDataToDictionary',['System_RunTime_"
                              "Use_ControlName=Btn','System_RunTime_Use_PageCount=1'],true);"}));

  // "关闭" writes nothing.
  p.Show();
  ops = env().event(p.bottomBar(), "click");
  EXPECT_TRUE(Closes(ops, p.window()));
  EXPECT_EQ(f.As<webui::TUniEdit>("A").text(), "Apple");
}

TEST_F(Dialogs, DictionaryPickerPlacement) {
  TDictionaryForm& p = dialogs.Dictionary();
  EXPECT_EQ(p.window().width(), 253);
  EXPECT_EQ(p.window().height(), 328);
  p.PlaceCentred(100, 200);
  EXPECT_EQ(p.window().width(), 100);
  EXPECT_EQ(p.window().height(), 200);
  p.PlaceAt(5, 6, 120, 220);
  EXPECT_EQ(p.left(), 5);
  EXPECT_EQ(p.top(), 6);
  EXPECT_EQ(p.window().width(), 120);
  env().mainWindow().setWidth(375);
  env().mainWindow().setHeight(600);
  // The size is taken from the main window set just above, and left reads -1 instead of the 5
  // given earlier.
  p.PlaceMaximised();
  EXPECT_EQ(p.window().width(), 375);
  EXPECT_EQ(p.left(), -1);
}

TEST_F(Dialogs, WebViewPaymentMode) {
  TMyMsgForm& w = dialogs.WebView();
  f.host.session.UserList.setValue("VYX_Picture_FilenameUrl", "http://pay/x");
  // Pay_Url switches the next Show to the payment layout, in which a close picture replaces the
  // top bar. Show removes the entry, so the switch holds for one showing and the second Show is
  // back to the normal layout.
  f.host.session.ShareValueData.setValue("Pay_Url", "1");
  w.Show();
  EXPECT_FALSE(w.topBar().visible());
  EXPECT_TRUE(w.closePicture().visible());
  EXPECT_EQ(w.frame().url(), "http://pay/x");
  EXPECT_EQ(f.host.session.ShareValueData.indexOfName("Pay_Url"), -1);
  w.Show();
  EXPECT_TRUE(w.topBar().visible());
  EXPECT_FALSE(w.closePicture().visible());
  EXPECT_EQ(w.topBar().caption(), "＜返回退出");
  env().takeOps();
  json ops = env().event(w.topBar(), "click");
  EXPECT_TRUE(Closes(ops, w.window()));
}

TEST_F(Dialogs, ShareValuesViewShowsACopy) {
  f.host.session.ShareValueData.setValue("a", "1");
  TShareData_UniForm& v = dialogs.ShareValues();
  v.Show();
  // Added after Show, so it must be missing from the list, which was filled when the view opened.
  f.host.session.ShareValueData.setValue("b", "2");
  EXPECT_EQ(v.list().items(), (std::vector<std::string>{"a=1"}));
  EXPECT_EQ(v.window().caption(), "显示共享值");
}

TEST_F(Dialogs, LocationWaitBox) {
  TGpsInfoDlg& g = dialogs.GpsInfoDlg();
  EXPECT_EQ(g.label().caption(), "正在获取位置信息请稍候...");
  g.Show();
  EXPECT_TRUE(g.window().visible());
  g.Close();
  EXPECT_FALSE(g.window().visible());
}

TEST_F(Dialogs, PublicWindowSendsItsCloseEventOnce) {
  TPublicForm& p = dialogs.PublicForm();
  // Getting the form has already entered its window and container in the page state, which is how
  // scripts of the page find them.
  EXPECT_EQ(f.host.pages.publicWindow.window, &p.window());
  EXPECT_EQ(f.host.pages.publicWindow.container, &p.container());
  EXPECT_EQ(p.window().caption(), "公用窗口");
  f.host.pages.publicWindow.ExecLogicalPageCount = "1";
  f.host.pages.publicWindow.ExecLogicalControlName = "After";
  p.window().showModal();
  env().takeOps();
  // The close event belongs to the window and not to one of its controls, so it is put together by
  // hand and sent raw.
  webui::ClientEvent close;
  close.window = p.window().id();
  close.name = "close";
  json ops = env().raw(close);
  EXPECT_EQ(Scripts(ops), (std::vector<std::string>{
                              "ajaxRequest(MainForm.window,'ExecLogical_AfterClosePulicForm',"
                              "['PageCount=1','ControlName=After']);"}));
  // Clearing the name is what keeps the event from being sent twice: the next close finds no
  // control to report and stays silent, and so does closing from the server's side.
  EXPECT_EQ(f.host.pages.publicWindow.ExecLogicalControlName, "");
  p.window().showModal();
  ops = env().raw(close);
  EXPECT_TRUE(Scripts(ops).empty());
  p.Close();
  EXPECT_TRUE(Scripts(env().takeOps()).empty());
}

}  // namespace
}  // namespace torvan::dialogs
