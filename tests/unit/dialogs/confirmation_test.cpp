// A confirmation dialog across requests: the script stops at MyShowMessage, the dialog's button
// sends "MessageDlgButton" to the main page, and the main page resumes the right lines.

#include <gtest/gtest.h>

#include "dialogs/session_dialogs.h"
#include "logic/continuation.h"
#include "unit/uicommands/ui_fixture.h"
#include "webui/controls.h"
#include "webui/window.h"

namespace torvan::dialogs {
namespace {

using controls::testing::UiFixture;
using nlohmann::json;

// Joins the script host of UiFixture to the real dialogs, so a test can run a script, press a
// button and see which lines ran. f is declared before dialogs because the dialogs are built from
// its session and host.
class Confirmation : public ::testing::Test {
 protected:
  Confirmation() : dialogs(f.host.env.session(), f.host.session, &f.host) {
    f.Build({{"A", 1, {}}, {"B", 1, {}}});
    f.host.onDialog = [this](const controls::testing::DialogCall& c) {
      dialogs.MyMessageDlgShow(c.text, c.file, c.height, c.width, c.type, c.closeTime);
    };
    // The main page's part of the event protocol for this answer.
    f.host.env.mainWindow().onAjax = [this](webui::EventArgs& e) {
      if (e.name == "MessageDlgButton") {
        logic::ResumeMessageDlgButton(f.host, e.params.value("OkOrCancel"));
      }
    };
  }

  // The browser's part: runs the "MessageDlgButton" request a reply asks for.
  void Answer(const json& ops) {
    // The reply holds JavaScript text, so the parameter is cut out between this head and the four
    // closing characters ']); and is then sent as the browser would send it. Only the first
    // matching request is run.
    const std::string head = "ajaxRequest(MainForm.window,'MessageDlgButton',['";
    for (const auto& op : ops) {
      const std::string code = op.value("code", "");
      if (op.value("op", "") != "js" || !code.starts_with(head)) continue;
      const std::string param = code.substr(head.size(), code.size() - head.size() - 4);
      f.host.env.ajax(f.host.env.mainWindow(), "MessageDlgButton", {param});
      return;
    }
    FAIL() << "no answer in " << ops.dump();
  }

  std::string A() { return f.As<webui::TUniEdit>("A").text(); }
  std::string B() { return f.As<webui::TUniEdit>("B").text(); }

  UiFixture f;
  SessionDialogs dialogs;
};

const std::vector<std::string> kScript = {
    "WriteInfoToControl(A;before)", "MyShowMessage(Delete \"it\"?\\n'really';;;;2;4,5;6)",
    "WriteInfoToControl(A;never)",  "WriteInfoToControl(A;ok)",
    "WriteInfoToControl(B;ok)",     "WriteInfoToControl(B;cancelled)",
    "WriteInfoToControl(B;never)",
};

TEST_F(Confirmation, OkRunsTheOkLinesOnly) {
  ASSERT_TRUE(f.Run(kScript).Id);
  EXPECT_EQ(A(), "before");
  TMyMessageDlg& d = dialogs.MessageDlg();
  EXPECT_TRUE(d.window().visible());
  EXPECT_TRUE(d.okButton().visible());
  EXPECT_EQ(d.textPanel().caption(), "Delete \"it\"?\\n'really'");
  f.host.env.takeOps();
  Answer(f.host.env.event(d.okButton(), "click"));
  EXPECT_EQ(A(), "ok");
  EXPECT_EQ(B(), "ok");
  EXPECT_TRUE(f.host.alerts.empty());
}

TEST_F(Confirmation, CancelRunsTheCancelLinesOnly) {
  ASSERT_TRUE(f.Run(kScript).Id);
  f.host.env.takeOps();
  Answer(f.host.env.event(dialogs.MessageDlg().cancelButton(), "click"));
  EXPECT_EQ(A(), "before");
  EXPECT_EQ(B(), "cancelled");
}

TEST_F(Confirmation, ARangeInTheOkListRunsNothing) {
  ASSERT_TRUE(
      f.Run({"MyShowMessage(x;;;;2;2..3;)", "WriteInfoToControl(A;1)", "WriteInfoToControl(A;2)"})
          .Id);
  f.host.env.takeOps();
  Answer(f.host.env.event(dialogs.MessageDlg().okButton(), "click"));
  EXPECT_EQ(A(), "");
}

}  // namespace
}  // namespace torvan::dialogs
