/*
 * Keeps named locks in one map, each value holding the time taken and the holder. LockTable writes
 * the time with LockTimeText and reads it back with ParseLockTime to judge its age; expired
 * entries stay until they are overwritten or removed.
 */
#include "server/table_locks.h"

#include <ctime>

#include "util/text.h"

namespace torvan::server {

std::string LockTimeText(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(t));
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return std::string(buf, n);
}

std::optional<std::chrono::sys_seconds> ParseLockTime(std::string_view text) {
  const std::string s(text);
  std::tm tm{};
  const char* end = strptime(s.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  // The whole text must match, so trailing characters make it invalid.
  if (end == nullptr || *end != '\0') return std::nullopt;
  return std::chrono::sys_seconds(std::chrono::seconds(timegm(&tm)));
}

InProcessTableLocks::InProcessTableLocks(Clock now) : now_(std::move(now)) {}

// The caller's own limit decides, as none is stored: with 10, an age of 10 seconds is busy and 11
// is taken over. The absolute value covers a clock set back, and a time read before waiting for
// the mutex.
int InProcessTableLocks::LockTable(std::string_view key, std::string_view user, int seconds) {
  const auto now = now_();
  std::string value = LockTimeText(now) + ";" + std::string(user);
  std::lock_guard lock(mutex_);
  auto [it, added] = LockTableList.try_emplace(util::LowerCase(key), std::move(value));
  if (added) return kLockTaken;
  const std::string& held = it->second;
  const auto since = ParseLockTime(std::string_view(held).substr(0, held.find(';')));
  // A value that does not read back as a time cannot say the lock is valid: it counts as expired.
  const auto age =
      since ? std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(now - *since))
            : std::chrono::seconds::max();
  if (age.count() <= seconds) return kLockBusy;
  // try_emplace leaves `value` untouched when the key was there.
  it->second = std::move(value);
  return kLockTaken;
}

int InProcessTableLocks::UnLockTable(std::string_view key) {
  std::lock_guard lock(mutex_);
  LockTableList.erase(util::LowerCase(key));
  return 0;
}

// Also returns expired locks, since age is not checked.
std::optional<std::string> InProcessTableLocks::LockValue(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = LockTableList.find(util::LowerCase(key));
  if (it == LockTableList.end()) return std::nullopt;
  return it->second;
}

}  // namespace torvan::server
