/*
 * Drives a session through the test environment and compares the JSON operations meant for the
 * browser. A test usually builds controls, takes the boot list, changes something and then takes
 * the next list, either directly or as the reply to an event. Taking the boot list first matters:
 * it carries the new controls with all their properties, so the later lists hold changes only.
 * Set-up that must happen while the session starts goes into hooks, which are filled before the
 * environment is built.
 */
#include "webui/renderer.h"

#include <gtest/gtest.h>

#include "webui/controls.h"
#include "webui/test_env.h"
#include "webui/window.h"

namespace torvan::webui {
namespace {

using nlohmann::json;

std::vector<std::string> OpNames(const json& ops) {
  std::vector<std::string> out;
  for (const auto& o : ops) out.push_back(o["op"].get<std::string>());
  return out;
}

TEST(Renderer, BootSendsTheMainWindowThenCreatesWithAllPropsParentsFirst) {
  Hooks hooks;
  hooks.mainShown = [](WebSession& s) {
    Window& w = s.mainWindow();
    w.setCaption("Main");
    auto& child = w.create<TUniEdit>();  // created before its parent
    auto& panel = w.create<TUniPanel>();
    child.setParent(&panel);
    child.setText("abc");
    child.setName("ed");
    s.addJavaScript("x();");
  };
  TestEnv env({}, hooks);
  json ops = env.bootOps();
  // The edit was created first, but the panel is its parent and must exist in the browser before
  // it, so the panel's create comes ahead.
  ASSERT_EQ(OpNames(ops), (std::vector<std::string>{"window", "create", "create", "js"}));
  EXPECT_EQ(ops[0]["w"], "w0");
  EXPECT_EQ(ops[0]["jsName"], "MainForm");
  EXPECT_EQ(ops[0]["caption"], "Main");
  EXPECT_EQ(ops[1]["cls"], "panel");
  EXPECT_EQ(ops[2]["cls"], "edit");
  EXPECT_EQ(ops[2]["parent"], ops[1]["id"]);
  const json& p = ops[2]["p"];
  EXPECT_EQ(p["text"], "abc");
  EXPECT_EQ(p["name"], "ed");
  EXPECT_EQ(p["anchors"], json::array({"left", "top"}));
  // Neither anchors nor visible was set above; a create also carries the values a control starts
  // with.
  EXPECT_EQ(p["visible"], true);
  EXPECT_TRUE(p.contains("readOnly"));
  EXPECT_EQ(ops[3]["code"], "x();");
  EXPECT_NE(env.lastBootPage().find("Torvan.boot({\"s\":\"" + env.session().id() + "\""), std::string::npos);
}

TEST(Renderer, SetCarriesOnlyChangedPropsAndPrecedesLaterJs) {
  TestEnv env;
  auto& b = env.mainWindow().create<TUniButton>();
  env.bootOps();
  b.setCaption("one");
  b.setCaption("two");  // one set, last value
  b.setLeft(b.left());  // unchanged: nothing
  // The script divides the changes: the caption must be in place when it runs, so that set goes
  // out ahead of it, and the later change of visibility needs a set of its own.
  env.session().addJavaScript("after();");
  b.setVisible(false);
  json ops = env.takeOps();
  ASSERT_EQ(OpNames(ops), (std::vector<std::string>{"set", "js", "set"}));
  EXPECT_EQ(ops[0]["p"], (json{{"caption", "two"}}));
  EXPECT_EQ(ops[2]["p"], (json{{"visible", false}}));
  // Taking the list empties it, so a second take without changes in between gives nothing.
  EXPECT_TRUE(env.takeOps().empty());
}

TEST(Renderer, EncodesCommonProperties) {
  TestEnv env;
  auto& l = env.mainWindow().create<TUniLabel>();
  env.bootOps();
  // Colours are held with blue in the high byte, so 0x0000FF is red and goes out as #ff0000. The
  // 134 has no member in the font that is sent.
  l.setFont(Font{"SimSun", 12, 0x0000FF, 134, kFontBold | kFontUnderline});
  l.setColor(0x00FF00);
  l.setAnchors(kAnchorRight | kAnchorBottom);
  l.setAlign(Align::Client);
  l.addClientEvent("click=function(s){}");
  l.addClientEvent("<JSCode>=");  // marker lines carry no code and are not sent
  l.setMask(ScreenMask{true, "wait", true, false});
  // A handler on the server adds the event's name to events; the client code above shares the name
  // click but goes out separately, under clientEvents.
  l.on("click", [](EventArgs&) {});
  json p = env.takeOps()[0]["p"];
  EXPECT_EQ(p["font"], (json{{"name", "SimSun"}, {"size", 12}, {"color", "#ff0000"}, {"bold", true},
                             {"italic", false}, {"underline", true}, {"strike", false}}));
  EXPECT_EQ(p["color"], "#00ff00");
  EXPECT_EQ(p["anchors"], json::array({"right", "bottom"}));
  EXPECT_EQ(p["align"], "client");
  EXPECT_EQ(p["clientEvents"], (json{{"click", "function(s){}"}}));
  EXPECT_EQ(p["mask"], (json{{"text", "wait"}, {"showMessage", true}, {"waitData", false}}));
  EXPECT_EQ(p["events"], json::array({"click"}));
}

TEST(Renderer, ColoursConvertFromBgrAndSystemColours) {
  EXPECT_EQ(ColorToCss(0x0000FF), "#ff0000");
  EXPECT_EQ(ColorToCss(0xFF0000), "#0000ff");
  // 12632256 is 0xC0C0C0; with three equal bytes, swapping red and blue changes nothing.
  EXPECT_EQ(ColorToCss(12632256), "#c0c0c0");
  EXPECT_EQ(ColorToCss(kButtonFace), "#f0f0f0");
  // The default colour gives an empty text instead of a CSS colour.
  EXPECT_EQ(ColorToCss(kDefaultColor), "");
}

TEST(Renderer, DestroyIsSentOnceForKnownControlsOnly) {
  TestEnv env;
  Window& w = env.mainWindow();
  auto& panel = w.create<TUniPanel>();
  auto& inner = w.create<TUniLabel>();
  inner.setParent(&panel);
  env.bootOps();
  // The id is copied while the panel still exists, for the comparison after its destruction.
  const std::string panelId = panel.jsId();
  auto& fresh = w.create<TUniButton>();  // never reached the browser
  fresh.destroy();
  panel.destroy();  // its child goes with it in the browser
  json ops = env.takeOps();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0], (json{{"op", "destroy"}, {"id", panelId}}));
}

TEST(Renderer, BrowserValuesApplyWithoutEchoAndReachTheHandler) {
  TestEnv env;
  Window& w = env.mainWindow();
  auto& ed = w.create<TUniEdit>();
  auto& chk = w.create<TUniCheckBox>();
  auto& grid = w.create<TUniDBGrid>();
  auto& btn = w.create<TUniButton>();
  std::string seen;
  // The handler reads the controls themselves, which shows that the browser's values were applied
  // before it ran.
  btn.on("click", [&](EventArgs& e) {
    seen = ed.text() + "|" + (chk.checked() ? "1" : "0") + "|" + std::to_string(grid.selRow()) +
           "|" + e.params.value("row");
  });
  env.bootOps();
  // Values are keyed by control id and then by property. The property unknown and the id vx9999,
  // which no control here has, are passed over without an error; an error would show up as an
  // alert in the reply.
  json v = {{ed.jsId(), {{"text", "typed"}}},
            {chk.jsId(), {{"checked", true}}},
            {grid.jsId(), {{"selRow", 3}, {"unknown", 1}}},
            {"vx9999", {{"text", "gone"}}}};
  json ops = env.event(btn, "click", {"row=7"}, v);
  EXPECT_EQ(seen, "typed|1|3|7");
  // The browser already shows these values, so sending them back would be an echo.
  EXPECT_TRUE(ops.empty()) << ops.dump();
}

TEST(Renderer, SessionOperationsHaveTheirShapes) {
  TestEnv env;
  env.bootOps();
  WebSession& s = env.session();
  s.showAlert("msg", "T");
  s.setTheme("uni_dark");
  s.setCookie("k", "a b;c", "/", "");
  s.sendBytes("data", "报表.xlsx");
  json ops = env.takeOps();
  ASSERT_EQ(OpNames(ops), (std::vector<std::string>{"alert", "theme", "cookie", "download"}));
  EXPECT_EQ(ops[0], (json{{"op", "alert"}, {"text", "msg"}, {"title", "T"}}));
  EXPECT_EQ(ops[1]["name"], "uni_dark");
  // A bare semicolon would end the cookie's value, so it is sent percent-encoded, and the space
  // with it.
  EXPECT_EQ(ops[2]["value"], "a%20b%3Bc");
  EXPECT_EQ(ops[3]["name"], "报表.xlsx");
  const std::string url = ops[3]["url"];
  ASSERT_EQ(url.rfind("/x/dl/", 0), 0u);
  // The prefix /x/dl/ is six characters long, so the rest of the address is the token the manager
  // knows.
  auto item = s.manager().takeDownload(url.substr(6));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->bytes, "data");
  EXPECT_FALSE(s.manager().takeDownload(url.substr(6)));  // one time only
}

TEST(Renderer, CookiesAreReadFromTheRequest) {
  TestEnv env;
  auto& b = env.mainWindow().create<TUniButton>();
  std::optional<std::string> got, missing;
  b.on("click", [&](EventArgs& e) {
    got = e.session.cookie("k");
    missing = e.session.cookie("none");
  });
  ClientEvent ev;
  ev.window = "w0";
  ev.control = b.number();
  ev.name = "click";
  // The wanted cookie stands between two others, so the lookup has to split at the semicolons,
  // skip the space after them and undo the encoding: a%20b%3Bc is read as a b;c.
  ev.cookieHeader = "x=1; k=a%20b%3Bc; y=2";
  env.raw(ev);
  EXPECT_EQ(got, "a b;c");
  EXPECT_FALSE(missing);
}

TEST(Renderer, TerminateEndsTheListAndDropsLaterOps) {
  TestEnv env;
  auto& l = env.mainWindow().create<TUniLabel>();
  env.bootOps();
  l.setCaption("before");
  env.session().terminate("Bye <now>");
  // The change before terminate is still sent, ahead of the end; this one and the script after it
  // must leave no trace in the list.
  l.setCaption("after");
  env.session().addJavaScript("never();");
  json ops = env.takeOps();
  ASSERT_EQ(OpNames(ops), (std::vector<std::string>{"set", "end"}));
  const std::string html = ops[1]["html"];
  EXPECT_NE(html.find("<p style=\"text-align:center;color:#0000A0\">Bye &lt;now&gt;</p>"), std::string::npos);
  EXPECT_EQ(html.find("系统是超时"), std::string::npos);  // the session-ended template
  // The cause is left out entirely when none was given, not sent as an empty text.
  EXPECT_FALSE(ops[1].contains("cause"));
  EXPECT_TRUE(env.session().ended());
}

TEST(Renderer, TerminateSaysTheCauseWhenKnown) {
  TestEnv env;
  env.bootOps();
  env.session().terminate("Bye", "the data server does not answer");
  json ops = env.takeOps();
  ASSERT_EQ(OpNames(ops), (std::vector<std::string>{"end"}));
  EXPECT_EQ(ops[0]["cause"], "the data server does not answer");
}

TEST(Renderer, ModalWindowsAndTheirEvents) {
  TestEnv env;
  WebSession& s = env.session();
  Window& dlg = s.createWindow("MyMessageDlg");
  dlg.setCaption("Dialog");
  auto& lbl = dlg.create<TUniLabel>();
  std::vector<std::string> got;
  dlg.onAjax = [&](EventArgs& e) { got.push_back(e.name + ":" + e.params.value("a")); };
  dlg.onClose = [&](EventArgs&) { got.push_back("closed"); };
  json boot = env.bootOps();
  ASSERT_EQ(OpNames(boot), (std::vector<std::string>{"window", "window", "create"}));
  // A window that has not been shown yet is still part of the boot list, marked as not visible, so
  // that its controls have somewhere to go.
  EXPECT_EQ(boot[1]["visible"], false);
  EXPECT_EQ(boot[1]["modal"], true);
  EXPECT_EQ(boot[2]["w"], dlg.id());
  dlg.showModal();
  lbl.setCaption("x");
  json ops = env.takeOps();
  ASSERT_EQ(OpNames(ops), (std::vector<std::string>{"window", "set"}));
  // The browser knows the window by now, so only the changed visibility is sent, without caption
  // or modal.
  EXPECT_EQ(ops[0], (json{{"op", "window"}, {"w", dlg.id()}, {"visible", true}}));
  env.ajax(dlg, "Ping", {"a=1"});
  json closed = env.ajax(dlg, "close");
  // This close comes from the browser, so the reply has nothing to tell it; the server side only
  // marks the window hidden and runs onClose.
  EXPECT_TRUE(closed.empty());
  EXPECT_FALSE(dlg.visible());
  EXPECT_EQ(got, (std::vector<std::string>{"Ping:1", "closed"}));
  dlg.showModal();
  dlg.close();
  // Shown and closed again before the list is taken, the window leaves just the close. Unlike the
  // close from the browser, this one starts on the server and has to be sent.
  EXPECT_EQ(OpNames(env.takeOps()), (std::vector<std::string>{"closeWindow"}));
}

TEST(Renderer, HandlerErrorsBecomeAnAlertAndTheSessionGoesOn) {
  TestEnv env;
  auto& b = env.mainWindow().create<TUniButton>();
  auto& l = env.mainWindow().create<TUniLabel>();
  b.on("click", [&](EventArgs&) {
    // The change made before the throw is not rolled back: its set is sent ahead of the alert.
    l.setCaption("partial");
    throw std::runtime_error("boom");
  });
  env.bootOps();
  json ops = env.event(b, "click");
  ASSERT_EQ(OpNames(ops), (std::vector<std::string>{"set", "alert"}));
  EXPECT_EQ(ops[1]["text"], "boom");
  EXPECT_FALSE(env.session().ended());
}

TEST(Renderer, ScreenReportsCallTheHooks) {
  std::vector<std::string> calls;
  Hooks hooks;
  hooks.firstScreenSize = [&](WebSession&, int w, int h) { calls.push_back("first " + std::to_string(w) + "x" + std::to_string(h)); };
  hooks.screenSize = [&](WebSession&, int w, int h) { calls.push_back("each " + std::to_string(w) + "x" + std::to_string(h)); };
  TestEnv env({}, hooks);
  env.bootOps();
  env.screen(360, 640);
  env.screen(800, 600);
  // The first report calls both hooks, firstScreenSize ahead of screenSize; the second report
  // calls screenSize alone.
  EXPECT_EQ(calls, (std::vector<std::string>{"first 360x640", "each 360x640", "each 800x600"}));
  EXPECT_EQ(env.session().screenWidth(), 800);
}

TEST(Renderer, OwnPropertiesOfTheClasses) {
  TestEnv env;
  Window& w = env.mainWindow();
  auto& memo = w.create<TUniMemo>();
  memo.setText("a\r\nb");
  auto& combo = w.create<TUniComboBox>();
  combo.setItems({"x", "y"});
  // Choosing index 1 also sets the combo's text, which is why y is expected below.
  combo.setItemIndex(1);
  auto& grid = w.create<TUniDBGrid>();
  grid.setColumns({{"f", "F", 75, TextAlign::Center, true}});
  grid.setRows({{"1"}, {"2"}});
  auto& pc = w.create<TUniPageControl>();
  auto& sheet = w.create<TUniTabSheet>();
  // Joining a page control makes it the sheet's parent in the browser and lists the sheet among
  // its pages.
  sheet.setPageControl(pc);
  sheet.setCaption("Tab");
  auto& timer = w.create<TUniTimer>();
  timer.setInterval(500);
  timer.setRunOnce(true);
  // The text is a bare function without an event name in front; it is sent under the key timer.
  timer.setClientEvent("function(sender){ajaxRequest(MainForm.window,'MyVYXClientTimer',['TimerName=T']);}");
  json ops = env.bootOps();
  // One window and six controls.
  ASSERT_EQ(ops.size(), 7u);
  EXPECT_EQ(ops[1]["p"]["text"], "a\nb");
  EXPECT_EQ(ops[2]["p"]["items"], json::array({"x", "y"}));
  EXPECT_EQ(ops[2]["p"]["text"], "y");
  EXPECT_EQ(ops[3]["p"]["columns"][0]["align"], "center");
  EXPECT_EQ(ops[3]["p"]["rows"], json::parse(R"([["1"],["2"]])"));
  EXPECT_EQ(ops[5]["parent"], ops[4]["id"]);
  EXPECT_EQ(ops[5]["p"]["caption"], "Tab");
  EXPECT_EQ(ops[6]["cls"], "timer");
  EXPECT_EQ(ops[6]["p"]["once"], true);
  EXPECT_EQ(ops[6]["p"]["visible"], false);
  EXPECT_EQ(ops[6]["p"]["clientEvents"]["timer"].get<std::string>().rfind("function(sender)", 0), 0u);
  EXPECT_EQ(pc.pages().size(), 1u);
  // The browser got the lines joined by a plain line feed, while text() ends each line with CR LF,
  // the last one included.
  EXPECT_EQ(memo.text(), "a\r\nb\r\n");
}

}  // namespace
}  // namespace torvan::webui

namespace torvan::webui {
namespace {

TEST(Renderer, AFailingStartShowsTheExceptionPage) {
  Hooks hooks;
  // The throw comes after a control was created, so other operations may stand before the end; the
  // test therefore looks at the last one only.
  hooks.mainShown = [](WebSession& s) {
    s.mainWindow().create<TUniLabel>();
    throw std::runtime_error("no <frame>");
  };
  TestEnv env({}, hooks);
  json ops = env.bootOps();
  ASSERT_EQ(ops.back()["op"], "end");
  const std::string html = ops.back()["html"];
  EXPECT_NE(html.find("An Exception has occured in application:"), std::string::npos);
  // The exception's text is escaped before it goes into the page, so its angle brackets show as
  // text.
  EXPECT_NE(html.find("no &lt;frame&gt;"), std::string::npos);
  EXPECT_TRUE(env.session().ended());
}

}  // namespace
}  // namespace torvan::webui
