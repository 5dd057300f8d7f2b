#pragma once
// The server-wide table of named, time-limited locks that sessions take and release with
// LockUnLockTable. One store per runtime process, shared by every session; behind the abstract
// store so that a store shared by several runtimes can take its place.
//
// A key is the locking session's application + "_" + the table name, so applications never block
// each other; keys are compared without regard to ASCII letter case, as names of name=value lists
// are. The value of a held lock is the time it was taken (LockTimeText) + ";" + the holder.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace torvan::server {

// Results of LockTable.
inline constexpr int kLockTaken = 0;  // the caller holds the lock now
inline constexpr int kLockBusy = 1;   // another holder's lock (or the caller's own) is still valid

class TableLockStore {
 public:
  virtual ~TableLockStore() = default;
  // Takes the lock when nobody holds it or the holder's lock is more than SecondNum whole seconds
  // old; the test and the write are one step for every caller of the store.
  virtual int LockTable(std::string_view LockHYDWIDTableName, std::string_view UserName,
                        int SecondNum) = 0;
  // Removes the lock whoever holds it; always 0.
  virtual int UnLockTable(std::string_view LockHYDWIDTableName) = 0;
};

// The store of one runtime process: a map under one mutex. The clock is injectable so that
// expiry can be tested without waiting.
class InProcessTableLocks : public TableLockStore {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  explicit InProcessTableLocks(Clock now = &std::chrono::system_clock::now);

  int LockTable(std::string_view LockHYDWIDTableName, std::string_view UserName,
                int SecondNum) override;
  int UnLockTable(std::string_view LockHYDWIDTableName) override;

  // The key's value ("time;holder"); nullopt when nobody holds it.
  std::optional<std::string> LockValue(std::string_view LockHYDWIDTableName) const;

 private:
  Clock now_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> LockTableList;  // folded key -> value
};

// The lock time as text: UTC "yyyy-MM-dd HH:mm:ss", so it reads back as the same second whatever
// the regional formats and the local time zone (no daylight-saving fold).
std::string LockTimeText(std::chrono::system_clock::time_point t);
std::optional<std::chrono::sys_seconds> ParseLockTime(std::string_view text);

}  // namespace torvan::server
