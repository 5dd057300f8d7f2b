/*
 * Covers timers that a page declares as controls of type 100 but that live on the main window.
 * Building a page creates the timer and fills the session's TimerLogicalList with its properties
 * and script and with an entry from its name to the page slot. TimerTickPage turns a tick's timer
 * name into that slot, and the kept script then runs against the slot's controls. ExecTimer starts
 * or stops the timer, or binds it to the page that runs the command. The timer factory has to be
 * registered before a page is built.
 */
#include "integration/services/timers.h"

#include <gtest/gtest.h>

#include <climits>

#include "integration/services/services.h"
#include "unit/uicommands/ui_fixture.h"
#include "webui/controls.h"

namespace torvan::integration {
namespace {

using controls::testing::ControlSpec;
using controls::testing::Script;
using controls::testing::UiFixture;
using nlohmann::json;

// Appends the script's lines to its own copy of the properties, so that one list forms the
// control's whole definition.
std::vector<std::string> With(std::vector<std::string> properties,
                              const std::vector<std::string>& commands) {
  for (auto& line : Script(commands)) properties.push_back(line);
  return properties;
}

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTimerFactory(f.host.factories);
    BindServiceCommands(f.host.table);
  }
  webui::TUniTimer* Timer(std::string_view name) {
    return FindTimer(f.host.env.mainWindow(), name);
  }
  // Builds the same kind of page into slot 2 (a page opened a second time elsewhere).
  void BuildSlot2(const std::string& text) {
    auto& box = f.host.env.mainWindow().create<webui::TUniScrollBox>();
    box.setName("MyScrollBox2");
    f.host.pages.OpenScrollBox[2] = &box;
    // The slot's text matters beyond the build: TimerTickPage finds no page when the text of the
    // registered slot lacks the timer.
    f.host.pages.OpenListBox[2].setText(text);
    pages::PageContext ctx{f.host, f.host.factories};
    ASSERT_TRUE(pages::CreateControlToWindow(ctx, box, box, f.host.pages.OpenListBox[2], "2"));
  }
  // The ops of the timer "Tick" among the changes since the last call.
  std::vector<json> TimerOps() {
    // The timer is looked up for each op that has an id, so Tick has to exist when this is called.
    std::vector<json> out;
    for (const auto& op : f.host.env.takeOps())
      if (op.contains("id") && op["id"] == Timer("Tick")->jsId()) out.push_back(op);
    return out;
  }
  UiFixture f;
};

TEST(TimerTickEvent, NamesTheTimerAndThePageInsideTheirLiterals) {
  EXPECT_EQ(TimerTickEvent("T1"),
            "function(sender){ajaxRequest(MainForm.window,'MyVYXClientTimer',['TimerName=T1']);}");
  // With a page given, PageCount comes before TimerName; without one it is left out entirely.
  EXPECT_EQ(TimerTickEvent("T1", "3"),
            "function(sender){ajaxRequest(MainForm.window,'MyVYXClientTimer',"
            "['PageCount=3','TimerName=T1']);}");
  EXPECT_EQ(TimerTickEvent("a']);alert(1);//"),
            "function(sender){ajaxRequest(MainForm.window,'MyVYXClientTimer',"
            "['TimerName=a\\']);alert(1);//']);}");
}

TEST(TimerIntervalMs, SecondsBecomeMillisecondsAndOtherTextTheDefault) {
  // 3000000 seconds would be 3,000,000,000 ms, above INT_MAX, and is capped there. 99999999999 is
  // too large even as a count of seconds and falls back to the default like text that is no whole
  // number. Zero stays zero.
  const struct {
    const char* interval;
    int ms;
  } cases[] = {{"5", 5000},          {"1", 1000},     {"", 540000},
               {"abc", 540000},      {"1.5", 540000}, {"99999999999", 540000},
               {"3000000", INT_MAX}, {"0", 0}};
  for (const auto& c : cases) EXPECT_EQ(TimerIntervalMs(c.interval), c.ms) << c.interval;
}

TEST_F(Timers, ATimerIsCreatedOnTheMainPageWithItsRegistryAndScript) {
  f.host.env.bootOps();
  f.Build({{"Tick", 100, With({"Interval=5", "RunType=1"}, {"WriteInfoToControl(Lbl;tock)"})},
           {"Lbl", 8, {}}});
  webui::TUniTimer* t = Timer("Tick");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->interval(), 5000);
  EXPECT_TRUE(t->enabled());
  EXPECT_FALSE(t->runOnce());
  // Nothing of the timer stands on the page itself.
  EXPECT_EQ(f.Find("Tick"), nullptr);
  const std::vector<json> ops = TimerOps();
  // The event handler and the interval reach the browser in one op.
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]["p"]["clientEvents"]["timer"], TimerTickEvent("Tick"));
  EXPECT_EQ(ops[0]["p"]["interval"], 5000);

  const util::TextList& list = f.host.session.TimerLogicalList;
  EXPECT_EQ(util::GetTaggedValue(list, kTimerPages, kTimerPagesEnd, "Tick"), "1");
  util::TextList block;
  // The timer's properties and script are kept in the session between tags that carry its name, so
  // a tick can find them without the page.
  util::GetTaggedLines(list, block, "<Tick>", false, "", "</Tick>");
  EXPECT_EQ(block.value("ExecLogical.SQLString1"), "WriteInfoToControl(Lbl;tock)");
  EXPECT_EQ(block.value("Interval"), "5");

  // A tick runs the kept script on the registered page.
  ASSERT_EQ(TimerTickPage(f.host, "Tick"), 1);
  const logic::RResult tick = logic::ExecLogicalSQLString(f.host, f.host.PageControlList(1),
                                                          f.container, 1, "Tick", logic::kModeTimer);
  ASSERT_TRUE(tick.Id) << tick.Info;
  EXPECT_EQ(f.As<webui::TUniLabel>("Lbl").caption(), "tock");
}

TEST_F(Timers, RunTypeAndRunOnceSetTheSwitches) {
  // Only RunType=1 starts a timer on creation; a missing RunType or the value 2 leaves it stopped.
  f.Build({{"Stopped", 100, {"Interval=abc"}},
           {"Once", 100, {"RunOnce=1", "RunType=1"}},
           {"Other", 100, {"RunType=2", "RunOnce=0"}}});
  EXPECT_FALSE(Timer("Stopped")->enabled());
  EXPECT_EQ(Timer("Stopped")->interval(), 540000);
  EXPECT_TRUE(Timer("Once")->enabled());
  EXPECT_TRUE(Timer("Once")->runOnce());
  EXPECT_FALSE(Timer("Other")->enabled());
  EXPECT_FALSE(Timer("Other")->runOnce());
}

TEST_F(Timers, APageOpenedAgainKeepsOneTimerThatServesTheNewerPage) {
  const std::vector<ControlSpec> page = {
      {"Tick", 100, With({"Interval=5", "RunType=1"}, {"X(1)"})}};
  f.Build(page);
  webui::TUniTimer* first = Timer("Tick");
  BuildSlot2(f.host.pages.OpenListBox[1].text());
  // This definition has a new interval and no RunType. Had it been applied to the existing timer,
  // the interval would be 60000 and the timer stopped.
  f.Build({{"Tick", 100, With({"Interval=60"}, {"X(1)"})}});
  BuildSlot2(f.host.pages.OpenListBox[1].text());
  EXPECT_EQ(Timer("Tick"), first);
  // Finding the same pointer by name does not rule out a second timer, so all components of the
  // window are counted.
  std::size_t timers = 0;
  auto& main = f.host.env.mainWindow();
  for (std::size_t i = 0; i < main.componentCount(); ++i)
    timers += dynamic_cast<webui::TUniTimer*>(&main.component(i)) != nullptr;
  EXPECT_EQ(timers, 1u);
  // The timer runs as it was created.
  EXPECT_EQ(first->interval(), 5000);
  EXPECT_TRUE(first->enabled());
  EXPECT_EQ(
      util::GetTaggedValue(f.host.session.TimerLogicalList, kTimerPages, kTimerPagesEnd, "Tick"),
      "2");
  EXPECT_EQ(TimerTickPage(f.host, "Tick"), 2);
}

TEST_F(Timers, ATakenNameIsReportedAndThePageGoesOn) {
  // The label already holds the component name that the timer Tick would take. The timer is then
  // not created and gets no registry entry, but the controls after it are still built.
  f.host.env.mainWindow().create<webui::TUniLabel>().setName("Tick_Timer");
  f.Build({{"Tick", 100, {"RunType=1"}}, {"Lbl", 8, {}}});
  EXPECT_EQ(f.host.alerts, std::vector<std::string>{"定时器重名"});
  EXPECT_EQ(Timer("Tick"), nullptr);
  EXPECT_NE(f.Find("Lbl"), nullptr);
  EXPECT_EQ(
      util::GetTaggedValue(f.host.session.TimerLogicalList, kTimerPages, kTimerPagesEnd, "Tick"),
      "");
}

TEST_F(Timers, TicksWhoseTimerOrPageIsGoneFindNoPage) {
  f.Build({{"Tick", 100, {"RunType=1"}}});
  // Shows that the lookup works first, so that the empty results below come from what each step
  // changes.
  ASSERT_EQ(TimerTickPage(f.host, "Tick"), 1);
  EXPECT_EQ(TimerTickPage(f.host, "Nope"), std::nullopt);
  // The slot now holds a page without the timer.
  f.host.pages.OpenListBox[1].setText("<Controls>\r\nLbl=Control\r\n</Controls>\r\n");
  EXPECT_EQ(TimerTickPage(f.host, "Tick"), std::nullopt);
  // A registry entry that names no page.
  util::SetTaggedValue(f.host.session.TimerLogicalList, "Tick", "x", true, "=", kTimerPagesEnd,
                       kTimerPages);
  EXPECT_EQ(TimerTickPage(f.host, "Tick"), std::nullopt);
  f.host.env.session().terminate("bye");
  EXPECT_EQ(TimerTickPage(f.host, "Tick"), std::nullopt);
}

TEST_F(Timers, ExecTimerStopsStartsAndRebinds) {
  f.Build({{"Tick", 100, {"RunOnce=1"}}, {"Name", 8, {}}});
  f.As<webui::TUniLabel>("Name").setCaption("tick");
  f.host.env.takeOps();
  webui::TUniTimer* t = Timer("Tick");

  ASSERT_TRUE(f.Run({"ExecTimer(@Name;1)"}).Id);  // letter case of the name does not matter
  EXPECT_TRUE(t->enabled());
  ASSERT_TRUE(f.Run({"ExecTimer(Tick;1)"}).Id);
  // Started again although the server holds it enabled: the browser may have stopped it.
  std::vector<json> ops = TimerOps();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back()["p"]["enabled"], true);

  ASSERT_TRUE(f.Run({"ExecTimer(Tick;0)"}).Id);
  EXPECT_FALSE(t->enabled());
  // An operation other than 0, 1 and 2 succeeds and does not start the stopped timer.
  ASSERT_TRUE(f.Run({"ExecTimer(Tick;9)"}).Id);
  EXPECT_FALSE(t->enabled());

  // Registers slot 3 by hand so that the rebinding to slot 1 shows. This setter takes the end tag
  // before the start tag, the reverse of GetTaggedValue.
  util::SetTaggedValue(f.host.session.TimerLogicalList, "Tick", "3", true, "=", kTimerPagesEnd,
                       kTimerPages);
  ASSERT_TRUE(f.Run({"ExecTimer(Tick;1)", "ExecTimer(Tick;2)"}).Id);
  // The first command had started the timer, so operation 2 is what stopped it.
  EXPECT_FALSE(t->enabled());
  ops = TimerOps();
  ASSERT_FALSE(ops.empty());
  // After rebinding, the tick event names its page, which the event set at creation does not.
  EXPECT_EQ(ops.back()["p"]["clientEvents"]["timer"], TimerTickEvent("Tick", "1"));
  EXPECT_EQ(
      util::GetTaggedValue(f.host.session.TimerLogicalList, kTimerPages, kTimerPagesEnd, "Tick"),
      "1");

  logic::RResult r = f.Run({"ExecTimer(Nope;1)"});
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "没有找到定时器Nope:1");
}

}  // namespace
}  // namespace torvan::integration
