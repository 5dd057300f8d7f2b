/*
 * Carries out the UseCookie command against the session of the main window. Cmd_UseCookie checks
 * the arguments and picks the direction, then WriteCookies or ReadCookies walks the names,
 * matching each with the value or target at the same position in its own list.
 */
#include "integration/services/cookies.h"

#include <ctime>
#include <string>

#include "logic/func_target.h"
#include "pages/pages_host.h"
#include "util/codec.h"
#include "util/items.h"
#include "util/text.h"
#include "webui/http_util.h"
#include "webui/session.h"
#include "webui/window.h"

namespace torvan::integration {
namespace {

void WriteCookies(logic::Run& run, webui::WebSession& browser,
                  const std::vector<std::string>& names, bool hex) {
  const std::string values = run.SubstitutedArg(3);
  const int days = util::StrToIntDef(run.Arg(4), kDefaultCookieDays);
  const std::string expires = webui::HttpDate(CookieExpiry(util::Today(), days));
  for (std::size_t n = 0; n < names.size(); ++n) {
    // GetItem counts from 1: for names "a,b" and values "1,2", n = 1 takes item 2 for "b".
    std::string value = util::GetItem(values, ",", static_cast<int>(n + 1));
    if (hex) value = util::TextToHex(value);
    browser.setCookie(names[n], value, "/", expires);
  }
}

void ReadCookies(logic::Run& run, webui::WebSession& browser, const std::vector<std::string>& names,
                 bool hex) {
  const std::string targets = run.Arg(5);
  for (std::size_t n = 0; n < names.size(); ++n) {
    std::string value = browser.cookie(names[n]).value_or("");
    // A missing cookie and an empty one are treated alike: the target keeps what it held.
    if (value.empty()) continue;
    if (hex) value = util::HexToText(value);
    const std::string target = util::GetItem(targets, ",", static_cast<int>(n + 1));
    // The first missing target ends the loop. Values already written stay, and the message carries
    // the whole target list.
    if (!logic::WriteTarget(run, target, value))
      return run.Fail(std::string(kNoCookieTarget) + targets);
  }
}

}  // namespace

std::chrono::system_clock::time_point CookieExpiry(const util::DateTime& today, int days) {
  const util::DateTime day = util::DateOf(util::AddDays(today, days));
  // The time fields stay zero, which means midnight: 30 January plus 3 days gives 2 February,
  // 00:00. tm counts years from 1900 and months from 0, and tm_isdst = -1 lets mktime work out
  // daylight saving for that date.
  std::tm local{};
  local.tm_year = day.year - 1900;
  local.tm_mon = day.month - 1;
  local.tm_mday = day.day;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

void Cmd_UseCookie(logic::Run& run, std::string_view) {
  const std::string names = run.Arg(2);
  if (names.empty()) return run.Fail(std::string(kNoCookieNames));
  const std::string op = run.Arg(1);
  // Names are checked before this, so empty names fail even with an unknown operation.
  if (op != "0" && op != "1") return;
  pages::PagesHost* host = run.host().PagesSide();
  webui::Window* main = host ? host->MainWindow() : nullptr;
  if (main == nullptr) return run.Fail(logic::NotAvailableMessage("browser cookies"));
  const bool hex = run.Arg(6) == "1";
  if (op == "0")
    WriteCookies(run, main->session(), util::GetItems(names, ","), hex);
  else
    ReadCookies(run, main->session(), util::GetItems(names, ","), hex);
}

}  // namespace torvan::integration
