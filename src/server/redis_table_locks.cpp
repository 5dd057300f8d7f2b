/*
 * Keeps table locks as Redis hashes, one key per table name. Each lock operation builds its key,
 * takes mutex_, asks connection() for a usable context and sends a single command. A null reply
 * means the connection failed, so the context is dropped and the next call opens a new one.
 */
#include "server/redis_table_locks.h"

#include <hiredis/hiredis.h>

#include <memory>

#include "util/log.h"
#include "util/text.h"

namespace torvan::server {
namespace {

const util::Logger kLog("locks");

// KEYS[1] the lock; ARGV: now (epoch seconds), SecondNum, "time;holder". A lock more than
// SecondNum whole seconds old is taken over; the key expires a little after that, so a store
// never fills with stale locks.
constexpr const char* kLockScript = R"(
local now = tonumber(ARGV[1])
local held = redis.call('HGET', KEYS[1], 't')
if held and math.abs(now - tonumber(held)) <= tonumber(ARGV[2]) then return 1 end
redis.call('HSET', KEYS[1], 't', ARGV[1], 'v', ARGV[3])
redis.call('EXPIRE', KEYS[1], math.max(tonumber(ARGV[2]), 0) + 2)
return 0
)";

// Lower-casing makes "Orders" and "ORDERS" the same lock, "torvan:lock:orders".
std::string KeyOf(std::string_view name) { return "torvan:lock:" + util::LowerCase(name); }

using Reply = std::unique_ptr<redisReply, decltype(&freeReplyObject)>;

}  // namespace

RedisTableLocks::RedisTableLocks(std::string address, std::string password, Clock now)
    : endpoint_(util::RedisEndpoint::Parse(address, std::move(password))), now_(std::move(now)) {}

RedisTableLocks::~RedisTableLocks() { drop(); }

// Apart from the destructor, callers hold mutex_, since this replaces the shared context_.
void RedisTableLocks::drop() {
  if (context_ != nullptr) redisFree(context_);
  context_ = nullptr;
}

redisContext* RedisTableLocks::connection() {
  // hiredis does not allow a context to be reused once err is set, so such a one is replaced.
  if (context_ != nullptr && context_->err == 0) return context_;
  drop();
  context_ = util::ConnectRedis(endpoint_, kLog);
  return context_;
}

// With seconds 30 and a lock written at 1000, a request at 1030 is busy and one at 1031 takes
// over; the key itself expires 32 seconds after the write. The holder is not compared, so the same
// user asking again is refused too. The time comes from this runtime's clock, not from Redis.
int RedisTableLocks::LockTable(std::string_view name, std::string_view user, int seconds) {
  const auto now = now_();
  const std::string value = LockTimeText(now) + ";" + std::string(user);
  const std::string epoch = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
  const std::string secs = std::to_string(seconds);
  const std::string key = KeyOf(name);
  std::lock_guard lock(mutex_);
  redisContext* c = connection();
  if (c == nullptr) return kLockBusy;
  // Each %b takes a pointer and a size_t length, so a name with spaces remains one argument. The 1
  // is the number of keys.
  Reply r(static_cast<redisReply*>(redisCommand(c, "EVAL %s 1 %b %b %b %b", kLockScript, key.data(),
                                                key.size(), epoch.data(), epoch.size(), secs.data(),
                                                secs.size(), value.data(), value.size())),
          &freeReplyObject);
  // An error reply leaves the connection usable; only a null reply leads to drop().
  if (!r || r->type != REDIS_REPLY_INTEGER) {
    kLog.warn("redis.lock", {{"key", key}, {"error", r ? std::string(r->str, r->len) : c->errstr}});
    if (!r) drop();
    return kLockBusy;
  }
  return r->integer == 0 ? kLockTaken : kLockBusy;
}

// Deletes the key whoever holds it and answers 0 on every path. A lock that could not be deleted
// goes when its key expires.
int RedisTableLocks::UnLockTable(std::string_view name) {
  const std::string key = KeyOf(name);
  std::lock_guard lock(mutex_);
  redisContext* c = connection();
  if (c == nullptr) return 0;
  Reply r(static_cast<redisReply*>(redisCommand(c, "DEL %b", key.data(), key.size())),
          &freeReplyObject);
  if (!r) {
    kLog.warn("redis.unlock", {{"key", key}, {"error", c->errstr}});
    drop();
  }
  return 0;
}

std::optional<std::string> RedisTableLocks::LockValue(std::string_view name) {
  const std::string key = KeyOf(name);
  std::lock_guard lock(mutex_);
  redisContext* c = connection();
  if (c == nullptr) return std::nullopt;
  Reply r(static_cast<redisReply*>(redisCommand(c, "HGET %b v", key.data(), key.size())),
          &freeReplyObject);
  if (!r) drop();
  if (!r || r->type != REDIS_REPLY_STRING) return std::nullopt;
  return std::string(r->str, r->len);
}

// The constructor only parses the address, so an unreachable Redis shows up at the first lock
// call, not here.
std::unique_ptr<TableLockStore> MakeTableLockStore(const std::string& redisAddress,
                                                   const std::string& redisPassword) {
  if (redisAddress.empty()) return std::make_unique<InProcessTableLocks>();
  return std::make_unique<RedisTableLocks>(redisAddress, redisPassword);
}

}  // namespace torvan::server
