#pragma once
// Timer controls (kind 100): one browser-side timer per timer name for the whole session, owned by
// the main page so that it outlives the page that created it. Each tick comes back as the main
// page's event "MyVYXClientTimer" and runs the timer's script (a copy kept in TimerLogicalList)
// on the page the registry "<AllTimerPageCountList>" names.

#include <optional>
#include <string>
#include <string_view>

#include "logic/run.h"
#include "logic/session_state.h"
#include "pages/walker.h"

namespace torvan::webui {
class TUniTimer;
class Window;
}  // namespace torvan::webui

namespace torvan::integration {

inline constexpr std::string_view kTimerNameTaken = "定时器重名";
inline constexpr std::string_view kNoTimer = "没有找到定时器";
inline constexpr std::string_view kTimerPages = "<AllTimerPageCountList>";
inline constexpr std::string_view kTimerPagesEnd = "</AllTimerPageCountList>";
// Milliseconds between ticks when "Interval" is not a whole number of seconds.
inline constexpr int kDefaultTimerIntervalMs = 540000;

// The tick's client event: the timer's name (and, after a rebind, the page number) as request
// parameters, each escaped for its literal.
std::string TimerTickEvent(std::string_view timerName);
std::string TimerTickEvent(std::string_view timerName, std::string_view pageCount);

// Milliseconds between ticks for an "Interval" property text.
int TimerIntervalMs(std::string_view interval);

// The session's timer of that name (letter case ignored), or null.
webui::TUniTimer* FindTimer(webui::Window& main, std::string_view timerName);

// The factory of kind 100: creates the timer on the main page the first time its name is seen
// and registers its page and script; a page opened again only re-points the timer to its new
// page number. Creates no control on the page.
webui::Control* Create_Timer(pages::FactoryArgs& a);

// The page a tick of `timerName` runs on: the registry's page number, when that page is still
// built and still holds the timer. Nothing for a tick whose timer, page or session is gone.
std::optional<int> TimerTickPage(pages::PagesHost& host, std::string_view timerName);

// Command: ExecTimer(timer;operation)
// Arguments: timer - name of the timer (control values substituted); operation - "0" stops it,
//            "1" starts it, "2" stops it and binds it to the page of the running script (its
//            ticks name that page and run there); other values do nothing
// Effect: acts on the session's timer of that name (created by a timer control of any page);
//         fails with "没有找到定时器" and the name when the session has no such timer.
void Cmd_ExecTimer(logic::Run& run, std::string_view text);

// Registers Create_Timer under kind 100.
void RegisterTimerFactory(pages::FactoryRegistry& registry);

}  // namespace torvan::integration
