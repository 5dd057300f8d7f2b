#pragma once
// The table locks of several runtimes: one Redis holds them, so a lock taken through one runtime
// is refused through every other. Same answers and expiry as the store of one process: the test
// and the write are one server-side script, and the held value is "time;holder" as there.
//
// When Redis cannot be reached, LockTable answers busy: a script must never believe it holds a
// lock that nobody keeps.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/table_locks.h"
#include "util/redis.h"

struct redisContext;

namespace torvan::server {

class RedisTableLocks : public TableLockStore {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // `address` is "host:port"; `password` empty: no AUTH.
  RedisTableLocks(std::string address, std::string password,
                  Clock now = &std::chrono::system_clock::now);
  ~RedisTableLocks() override;

  int LockTable(std::string_view LockHYDWIDTableName, std::string_view UserName,
                int SecondNum) override;
  int UnLockTable(std::string_view LockHYDWIDTableName) override;

  // The key's value ("time;holder"); nullopt when nobody holds it or Redis is not reachable.
  std::optional<std::string> LockValue(std::string_view LockHYDWIDTableName);

 private:
  // The open connection, opening it when needed; null with the reason logged.
  redisContext* connection();
  void drop();

  util::RedisEndpoint endpoint_;
  Clock now_;
  std::mutex mutex_;  // one connection, one command at a time
  redisContext* context_ = nullptr;
};

// The store the settings ask for: Redis when "RedisAddress" is set, else this process's own.
std::unique_ptr<TableLockStore> MakeTableLockStore(const std::string& redisAddress,
                                                   const std::string& redisPassword);

}  // namespace torvan::server
