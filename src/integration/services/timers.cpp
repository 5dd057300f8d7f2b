/*
 * Creates, finds and controls timers that run in the browser but are components of the main
 * window. Creation also records two things in the session's TimerLogicalList: the page a timer
 * serves and a copy of its property lines. TimerTickPage reads the page back when a tick has to be
 * placed, and Cmd_ExecTimer can stop, start or rebind the timer. The component name ties these
 * steps together, since FindTimer looks timers up by it.
 */
#include "integration/services/timers.h"

#include <climits>
#include <exception>

#include "controls/commands/js_literal.h"
#include "pages/kinds.h"
#include "pages/page_definition.h"
#include "pages/page_state.h"
#include "pages/pages_host.h"
#include "util/items.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/session.h"
#include "webui/window.h"

namespace torvan::integration {
namespace {

using pages::Kind;

// Cmd_ExecTimer gets the timer name back by cutting off this suffix, whose length it takes from
// TimerObjectName(""), so the name must stay a pure prefix.
std::string TimerObjectName(std::string_view timerName) {
  return std::string(timerName) + "_Timer";
}

// The timer's script and properties, kept for its ticks: the section "<" + name + ">".
void KeepTimerBlock(util::TextList& list, std::string_view timerName, pages::Lines properties) {
  util::TextList block;
  for (const auto& line : properties) block.add(line);
  const std::string name(timerName);
  util::ReplaceTaggedLines(list, block, "<" + name + ">", "</" + name + ">");
}

void SetTimerPage(util::TextList& list, std::string_view timerName, std::string_view page,
                  bool create) {
  util::SetTaggedValue(list, timerName, page, create, "=", kTimerPagesEnd, kTimerPages);
}

// Failures are thrown and become an alert in Create_Timer, so no exception leaves the factory.
void CreateTimer(pages::FactoryArgs& a) {
  webui::Window* main = a.ctx.host.MainWindow();
  if (main == nullptr) throw std::runtime_error("no main page");
  util::TextList& list = a.ctx.host.Logic().Session().TimerLogicalList;
  if (FindTimer(*main, a.designName) != nullptr) {
    // The page opened again: the running timer now serves the new page.
    SetTimerPage(list, a.designName, a.pageCount, false);
    // Returning here leaves the running timer as it is: interval, enabled state and the stored
    // script still come from the first creation, whatever the reopened page's properties say.
    return;
  }
  const std::string objectName = TimerObjectName(a.designName);
  // FindTimer has just found no timer, so a hit here is a component of another kind holding the
  // name.
  if (main->findComponent(objectName) != nullptr) throw std::runtime_error("name taken");
  auto& timer = main->create<webui::TUniTimer>();
  timer.setName(objectName);
  timer.setTag(pages::Code(Kind::Timer));
  timer.setClientEvent(TimerTickEvent(a.designName));
  timer.setInterval(TimerIntervalMs(pages::PropertyValue(a.properties, "Interval")));
  timer.setRunOnce(pages::PropertyValue(a.properties, "RunOnce") == "1");
  timer.setEnabled(pages::PropertyValue(a.properties, "RunType") == "1");
  // The session list is written last, so a throw further up leaves neither a page entry nor a
  // script for a timer that was not made.
  SetTimerPage(list, a.designName, a.pageCount, true);
  KeepTimerBlock(list, a.designName, a.properties);
}

}  // namespace

std::string TimerTickEvent(std::string_view timerName) {
  return "function(sender){ajaxRequest(MainForm.window,'MyVYXClientTimer',['TimerName=" +
         controls::JsLiteral(timerName) + "']);}";
}

std::string TimerTickEvent(std::string_view timerName, std::string_view pageCount) {
  return "function(sender){ajaxRequest(MainForm.window,'MyVYXClientTimer',['PageCount=" +
         controls::JsLiteral(pageCount) + "','TimerName=" + controls::JsLiteral(timerName) +
         "']);}";
}

int TimerIntervalMs(std::string_view interval) {
  const auto seconds = util::TryStrToInt(interval);
  // Limiting the seconds to the int range first keeps the product below well inside 64 bits. "90"
  // gives 90000; "3000000" would be 3000000000 and is cut to 2147483647; "abc" takes the default.
  // Zero and negative numbers pass through, so "-5" gives -5000.
  if (!seconds || *seconds < INT_MIN || *seconds > INT_MAX) return kDefaultTimerIntervalMs;
  const std::int64_t ms = *seconds * 1000;
  // The browser's timers take no more than a signed 32-bit count of milliseconds.
  return static_cast<int>(ms > INT_MAX ? INT_MAX : ms < INT_MIN ? INT_MIN : ms);
}

webui::TUniTimer* FindTimer(webui::Window& main, std::string_view timerName) {
  return pages::AsKind<webui::TUniTimer>(main.findComponent(TimerObjectName(timerName)),
                                         Kind::Timer);
}

webui::Control* Create_Timer(pages::FactoryArgs& a) {
  try {
    CreateTimer(a);
  } catch (const std::exception&) {
    a.ctx.host.Logic().ShowAlert(kTimerNameTaken);
  }
  // Null is returned on success as well as on failure, so the caller cannot tell them apart by the
  // result.
  return nullptr;
}

std::optional<int> TimerTickPage(pages::PagesHost& host, std::string_view timerName) {
  webui::Window* main = host.MainWindow();
  // The order matters: main must be known to exist before its session or its components are asked.
  if (main == nullptr || main->session().ended() || FindTimer(*main, timerName) == nullptr)
    return std::nullopt;
  const std::string pageText = util::GetTaggedValue(host.Logic().Session().TimerLogicalList,
                                                    kTimerPages, kTimerPagesEnd, timerName);
  const auto page = util::TryStrToInt(pageText);
  // Text that is not a number yields nothing, and the range test comes before the cast to int,
  // which could otherwise turn a large value into some other page's number.
  if (!page || *page < INT_MIN || *page > INT_MAX) return std::nullopt;
  const pages::PageDefinition* def = pages::ReturnStringList(host.Pages(), static_cast<int>(*page));
  // A slot that now holds another page (or none) no longer has the timer's control.
  if (def == nullptr || def->controlBlock(timerName).empty()) return std::nullopt;
  return static_cast<int>(*page);
}

void Cmd_ExecTimer(logic::Run& run, std::string_view) {
  pages::PagesHost* host = run.host().PagesSide();
  webui::Window* main = host ? host->MainWindow() : nullptr;
  const std::string asked = run.SubstitutedArg(1);
  // Without a main window there is no timer either, so both cases end in the same failure message.
  webui::TUniTimer* timer = main ? FindTimer(*main, asked) : nullptr;
  if (timer == nullptr) return run.Fail(std::string(kNoTimer) + asked);
  // The name as the timer was created with: ticks and the registry use that spelling.
  const std::string& objectName = timer->name();
  // "Clock_Timer" has 11 characters and the suffix 6, which leaves "Clock", even when the script
  // asked for "clock".
  const std::string name = objectName.substr(0, objectName.size() - TimerObjectName("").size());
  const std::string op = run.Arg(2);
  if (op == "0") {
    timer->setEnabled(false);
  } else if (op == "1") {
    // A run-once timer switches itself off in the browser only: the start is sent even when the
    // server still holds it enabled.
    timer->setEnabled(false);
    timer->setEnabled(true);
  } else if (op == "2") {
    // The tick event and the registry entry are changed together so that both name the same page.
    // The timer stays off afterwards until operation "1" starts it.
    const std::string page = std::to_string(run.PageCount());
    timer->setEnabled(false);
    timer->setClientEvent(TimerTickEvent(name, page));
    SetTimerPage(run.session().TimerLogicalList, name, page, true);
  }
}

void RegisterTimerFactory(pages::FactoryRegistry& registry) {
  registry.add(Kind::Timer, Create_Timer);
}

}  // namespace torvan::integration
