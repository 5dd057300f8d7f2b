/*
 * Builds one text line per event and hands it to a replaceable sink or to standard error. The
 * level is an atomic, tested before any text is built, so a dropped event costs neither a lock nor
 * a string. Each field value is masked first and quoted afterwards. The finished line is delivered
 * under the sink mutex, which keeps lines of different threads apart and stops the sink from being
 * swapped during a call.
 */
#include "util/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "util/text.h"

namespace torvan::util {
namespace {

std::atomic<int> gLevel{static_cast<int>(LogLevel::Info)};
std::mutex gSinkMutex;
// The sink is built on first use, so a logger that runs during static initialisation already finds
// it. Use it only with gSinkMutex held.
std::function<void(std::string_view)>& Sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

const char* LevelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
    default: return "";
  }
}

std::string Timestamp() {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto t = system_clock::to_time_t(now);
  // The remainder leaves the part below one second, and %03d pads it, so 7 ms is written as 007.
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

bool NeedsQuotes(std::string_view v) {
  // An empty value is quoted, so that it shows as key="" and not as a bare key=.
  if (v.empty()) return true;
  for (char c : v)
    if (c == ' ' || c == '"' || static_cast<unsigned char>(c) < 32) return true;
  return false;
}

}  // namespace

void SetLogLevel(LogLevel level) { gLevel = static_cast<int>(level); }
std::optional<LogLevel> ParseLogLevel(std::string_view name) {
  static constexpr std::pair<std::string_view, LogLevel> kNames[] = {
      {"debug", LogLevel::Debug}, {"info", LogLevel::Info}, {"warn", LogLevel::Warn},
      {"error", LogLevel::Error}, {"off", LogLevel::Off}};
  for (const auto& [n, level] : kNames)
    if (SameText(n, name)) return level;
  return std::nullopt;
}

LogLevel GetLogLevel() { return static_cast<LogLevel>(gLevel.load()); }

void SetLogSink(std::function<void(std::string_view)> sink) {
  std::lock_guard lock(gSinkMutex);
  Sink() = std::move(sink);
}

void Logger::write(LogLevel level, std::string_view event,
                   std::initializer_list<LogField> fields) const {
  // Off lies above Error, so at that level 3 < 4 drops errors too.
  if (static_cast<int>(level) < gLevel.load()) return;
  std::string line = Timestamp();
  line += ' ';
  line += LevelName(level);
  line += ' ';
  line += subsystem_;
  line += ' ';
  line += event;
  for (const auto& [k, v] : fields) {
    std::string value = MaskSecrets(v);
    line += ' ';
    line += k;
    line += '=';
    if (NeedsQuotes(value)) {
      line += '"';
      for (char c : value) {
        // Quotes and backslashes are escaped and control characters become blanks, so a value with
        // a line break still takes one line: a "b" is written as "a \"b\"".
        if (c == '"' || c == '\\') line += '\\';
        line += static_cast<unsigned char>(c) < 32 ? ' ' : c;
      }
      line += '"';
    } else {
      line += value;
    }
  }
  std::lock_guard lock(gSinkMutex);
  if (Sink()) {
    // The sink runs with the mutex held, and the mutex is not recursive: a sink must neither write
    // to a logger nor call SetLogSink.
    Sink()(line);
  } else {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

std::string MaskSecrets(std::string_view text) {
  static constexpr std::string_view kKeys[] = {"password=", "pwd="};
  std::string out(text);
  for (auto key : kKeys) {
    std::size_t from = 0;
    while ((from = FindText(out, key, from)) != std::string::npos) {
      std::size_t start = from + key.size();
      std::size_t end = out.find(';', start);
      // Without a semicolon the value runs to the end of the text.
      if (end == std::string::npos) end = out.size();
      out.replace(start, end - start, "***");
      // The search goes on after the three stars. In pwd=abc;x=1 the value spans 4 to 7, and the
      // next search starts at 7, on the semicolon.
      from = start + 3;
    }
  }
  return out;
}

}  // namespace torvan::util
