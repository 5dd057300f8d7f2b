#pragma once
// A named logger per subsystem writing one structured line per event:
//   2026-12-20T22:41:00.123Z INFO server admin.command path=/Version from=127.0.0.1
// Field values pass through MaskSecrets, so passwords in connection strings never reach a log.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace torvan::util {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

using LogField = std::pair<std::string_view, std::string_view>;

class Logger {
 public:
  explicit Logger(std::string subsystem) : subsystem_(std::move(subsystem)) {}
  void debug(std::string_view event, std::initializer_list<LogField> fields = {}) const {
    write(LogLevel::Debug, event, fields);
  }
  void info(std::string_view event, std::initializer_list<LogField> fields = {}) const {
    write(LogLevel::Info, event, fields);
  }
  void warn(std::string_view event, std::initializer_list<LogField> fields = {}) const {
    write(LogLevel::Warn, event, fields);
  }
  void error(std::string_view event, std::initializer_list<LogField> fields = {}) const {
    write(LogLevel::Error, event, fields);
  }
  void write(LogLevel level, std::string_view event, std::initializer_list<LogField> fields) const;

 private:
  std::string subsystem_;
};

// Process-wide: lines below the level are dropped; the sink receives whole lines without the
// line break (default: standard error).
void SetLogLevel(LogLevel level);
// "debug", "info", "warn", "error" or "off", letter case ignored; none for any other text.
std::optional<LogLevel> ParseLogLevel(std::string_view name);
LogLevel GetLogLevel();
void SetLogSink(std::function<void(std::string_view)> sink);

// Replaces the values of Password=/Pwd= items (connection strings, query texts) with "***".
std::string MaskSecrets(std::string_view text);

}  // namespace torvan::util
