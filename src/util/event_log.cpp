/*
 * Turns application events into structured log lines, each built from a fixed event name and named
 * fields. The session functions share one logger, while the program, script and data events each
 * hold their own. A refused statement first passes through StatementTable, so its table name is
 * logged and its text is not.
 */
#include "util/event_log.h"

#include <cctype>

#include "util/log.h"
#include "util/text.h"

namespace torvan::util {
namespace {

// A function-local static is built once, on first use, even when several threads arrive together.
const Logger& SessionLog() {
  static const Logger log("session");
  return log;
}

// Quoting marks count as name characters, and so do bytes from 0x80 up, so a UTF-8 name is not
// cut. The casts matter because isalnum is undefined for a negative char.
bool NameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '[' || c == ']' ||
         c == '"' || static_cast<unsigned char>(c) >= 0x80;
}

// The name that begins at the first non-blank at or after `at`, without quoting brackets.
std::string NextName(std::string_view s, std::size_t at) {
  while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
  // A bracketed name may hold blanks: "[Order Lines]" gives "Order Lines".
  if (at < s.size() && s[at] == '[') {
    std::size_t close = s.find(']', at);
    if (close != std::string_view::npos) return std::string(s.substr(at + 1, close - at - 1));
  }
  std::size_t end = at;
  while (end < s.size() && NameChar(s[end])) ++end;
  std::string name(s.substr(at, end - at));
  std::erase_if(name, [](char c) { return c == '[' || c == ']' || c == '"'; });
  return name;
}

}  // namespace

void LogSessionStarted(std::string_view app, std::string_view session, std::string_view from) {
  SessionLog().info("session.started", {{"app", app}, {"session", session}, {"from", from}});
}

void LogSessionEnded(std::string_view app, std::string_view session, std::string_view from) {
  SessionLog().info("session.ended", {{"app", app}, {"session", session}, {"from", from}});
}

void LogSessionStartupFailed(std::string_view app, std::string_view session, std::string_view from,
                             std::string_view cause) {
  SessionLog().error("startup.failed",
                     {{"app", app}, {"session", session}, {"from", from}, {"cause", cause}});
}

void LogProgramStartupFailed(std::string_view program, std::string_view cause) {
  static const Logger log("app");
  log.error("startup.failed", {{"program", program}, {"cause", cause}});
}

void LogScriptFailed(std::string_view app, std::string_view page, int pageCount,
                     std::string_view control, long long line, std::string_view message) {
  static const Logger log("script");
  const std::string count = std::to_string(pageCount), number = std::to_string(line);
  log.error("script.failed", {{"app", app}, {"page", page}, {"pagecount", count},
                              {"control", control}, {"line", number}, {"message", message}});
}

void LogDataError(std::string_view user, std::string_view method, std::string_view statement,
                  std::string_view reply) {
  static const Logger log("data");
  const std::string table = StatementTable(statement);
  log.error("data.error", {{"user", user}, {"method", method}, {"table", table}, {"reply", reply}});
}

std::string StatementTable(std::string_view statement) {
  if (auto p = statement.find("<p>"); p != std::string_view::npos) return Trim(statement.substr(0, p));
  static constexpr std::string_view kBefore[] = {"into", "update", "from", "table"};
  // Positions found in this copy are applied to the original statement, so LowerCase must keep
  // byte offsets unchanged.
  const std::string lower = LowerCase(statement.substr(0, 4096));
  std::size_t best = std::string::npos;
  std::size_t bestEnd = 0;
  for (auto word : kBefore) {
    for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
      // The keyword must stand alone, so the "from" inside "valid_from" is passed over.
      const bool startsWord = at == 0 || !NameChar(lower[at - 1]);
      const std::size_t end = at + word.size();
      if (!startsWord || end >= lower.size() || !std::isspace(static_cast<unsigned char>(lower[end])))
        continue;
      // The earliest keyword wins: in "insert into A select * from B", "into" at 7 beats "from" at
      // 23, giving "A".
      if (at < best) {
        best = at;
        bestEnd = end;
      }
      break;
    }
  }
  return best == std::string::npos ? std::string() : NextName(statement, bestEnd);
}

}  // namespace torvan::util
