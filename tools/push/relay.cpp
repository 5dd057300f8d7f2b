/*
 * Shares login names and messages between push servers over two Redis connections: one carries the
 * scripts and the alive mark under mutex_, the other is used by the listening thread to receive.
 * Claiming, releasing and forwarding each run one Lua script, so that looking up the holder of a
 * name and acting on it is a single atomic step in Redis. What a script publishes arrives in
 * Listen on the holder's server, which splits the payload at its newlines and calls the inbox.
 */
#include "push/relay.h"

#include <hiredis/hiredis.h>
#include <poll.h>

#include <chrono>
#include <memory>

#include "util/connect_string.h"
#include "util/log.h"

namespace torvan::push {
namespace {

const util::Logger kLog("push.relay");
// Listen renews the mark every 15 / 3 = 5 seconds, so a single missed renewal does not let it
// expire. A server that dies without cleaning up counts as alive for at most 15 seconds more.
constexpr int kAliveSeconds = 15;

using Reply = std::unique_ptr<redisReply, decltype(&freeReplyObject)>;

std::string UserKey(std::string_view name) { return "torvan:push:user:" + std::string(name); }
// The Lua scripts spell out this prefix themselves, so both places have to change together.
std::string Channel(std::string_view id) { return "torvan:push:server:" + std::string(id); }

// KEYS[1] the user; ARGV[1] this server. The name is ours now; the server that held it closes its
// link.
constexpr const char* kClaim = R"(
local old = redis.call('GETSET', KEYS[1], ARGV[1])
if old and old ~= ARGV[1] then redis.call('PUBLISH', 'torvan:push:server:' .. old, 'close\n' .. ARGV[2]) end
return 0
)";
// Only the holder's own release removes the name.
constexpr const char* kRelease = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
return 0
)";
// The number of servers that got the frame: 0 when the holder is this server, gone or unknown.
constexpr const char* kForward = R"(
local s = redis.call('GET', KEYS[1])
if not s or s == ARGV[1] then return 0 end
if redis.call('EXISTS', 'torvan:push:alive:' .. s) == 0 then return 0 end
return redis.call('PUBLISH', 'torvan:push:server:' .. s, ARGV[2])
)";

std::string NewServerId() {
  unsigned char b[8];
  util::RandomBytes(b, sizeof b);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char c : b) {
    id += kHex[c >> 4];
    id += kHex[c & 15];
  }
  return id;
}

}  // namespace

RedisRelay::RedisRelay(std::string address, std::string password, RelayInbox inbox)
    : endpoint_(util::RedisEndpoint::Parse(address, std::move(password))),
      inbox_(std::move(inbox)),
      id_(NewServerId()) {
  // Subscribed and marked alive before the server takes links, so no early message is lost.
  MarkAlive();
  // A null result is accepted: Listen then subscribes by itself, trying every 2 seconds. The
  // context belongs to the thread from here on, which frees it.
  redisContext* sub = Subscribe();
  listener_ = std::thread([this, sub] { Listen(sub); });
}

redisContext* RedisRelay::Subscribe() {
  redisContext* c = util::ConnectRedis(endpoint_, kLog);
  if (c == nullptr) return nullptr;
  Reply r(static_cast<redisReply*>(redisCommand(c, "SUBSCRIBE %s", Channel(id_).c_str())),
          &freeReplyObject);
  if (!r) {
    redisFree(c);
    return nullptr;
  }
  return c;
}

RedisRelay::~RedisRelay() {
  // The thread has to end first, because Listen could otherwise renew the alive mark after it was
  // deleted below.
  stopping_ = true;
  if (listener_.joinable()) listener_.join();
  std::lock_guard lock(mutex_);
  if (commands_ != nullptr) {
    Reply(static_cast<redisReply*>(redisCommand(commands_, "DEL torvan:push:alive:%s", id_.c_str())),
          &freeReplyObject);
    redisFree(commands_);
  }
}

redisContext* RedisRelay::Commands() {
  // A hiredis context that has reported an error cannot be used again, so it is freed and
  // replaced. After a failed connect commands_ is null and the next call tries once more.
  if (commands_ != nullptr && commands_->err == 0) return commands_;
  if (commands_ != nullptr) redisFree(commands_);
  commands_ = util::ConnectRedis(endpoint_, kLog);
  return commands_;
}

long long RedisRelay::Eval(const char* script, const std::string& key, const std::string& a,
                           const std::string& b) {
  std::lock_guard lock(mutex_);
  if (Commands() == nullptr) return -1;
  // %b takes a pointer and a length, so each value stays one argument even with spaces or zero
  // bytes in it. The script sees key as KEYS[1], a as ARGV[1] and b as ARGV[2].
  Reply r(static_cast<redisReply*>(redisCommand(commands_, "EVAL %s 1 %b %b %b", script, key.data(),
                                                key.size(), a.data(), a.size(), b.data(), b.size())),
          &freeReplyObject);
  if (!r || r->type != REDIS_REPLY_INTEGER) {
    kLog.warn("redis.command", {{"key", key}, {"error", r ? std::string(r->str, r->len) : commands_->errstr}});
    return -1;
  }
  return r->integer;
}

void RedisRelay::Claim(const std::string& name) { Eval(kClaim, UserKey(name), id_, name); }

void RedisRelay::Release(const std::string& name) { Eval(kRelease, UserKey(name), id_, ""); }

// True means that a subscribed server got the message, not that the receiver's link took it. A
// failed command gives -1 and so counts as false.
bool RedisRelay::Forward(std::string_view receiver, const std::string& frame) {
  return Eval(kForward, UserKey(receiver), id_, "deliver\n" + std::string(receiver) + "\n" + frame) > 0;
}

void RedisRelay::MarkAlive() {
  std::lock_guard lock(mutex_);
  if (Commands() == nullptr) return;
  // Value and expiry are set in one command, so no mark without an expiry can stay behind.
  Reply(static_cast<redisReply*>(redisCommand(commands_, "SET torvan:push:alive:%s 1 EX %d",
                                              id_.c_str(), kAliveSeconds)),
        &freeReplyObject);
}

// The subscription: its own connection, read when data is there, so that the thread notices the
// stop and renews the alive mark in between.
void RedisRelay::Listen(redisContext* c) {
  using Clock = std::chrono::steady_clock;
  auto nextMark = Clock::now() + std::chrono::seconds(kAliveSeconds / 3);
  while (!stopping_) {
    if (Clock::now() >= nextMark) {
      MarkAlive();
      nextMark = Clock::now() + std::chrono::seconds(kAliveSeconds / 3);
    }
    if (c == nullptr) {
      c = Subscribe();
      if (c == nullptr) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        continue;
      }
    }
    pollfd p{c->fd, POLLIN, 0};
    // Waiting at most 200 ms at a time lets the loop look at stopping_ and the renewal time even
    // when no message comes.
    if (::poll(&p, 1, 200) <= 0) continue;
    void* raw = nullptr;
    if (redisGetReply(c, &raw) != REDIS_OK) {
      kLog.warn("redis.subscription", {{"error", c->errstr}});
      redisFree(c);
      c = nullptr;
      continue;
    }
    Reply r(static_cast<redisReply*>(raw), &freeReplyObject);
    // A message is ["message", channel, payload]: "deliver\nRECEIVER\nFRAME" or "close\nNAME".
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 3 ||
        std::string_view(r->element[0]->str, r->element[0]->len) != "message")
      continue;
    std::string payload(r->element[2]->str, r->element[2]->len);
    const auto nl = payload.find('\n');
    const std::string kind = payload.substr(0, nl);
    std::string rest = nl == std::string::npos ? std::string() : payload.substr(nl + 1);
    if (kind == "close" && inbox_.close) {
      inbox_.close(rest);
    } else if (kind == "deliver" && inbox_.deliver) {
      // Only the first newline after the receiver splits, so a frame may hold newlines:
      // "deliver\nann\nx\ny" gives receiver "ann" and frame "x\ny".
      const auto nl2 = rest.find('\n');
      if (nl2 != std::string::npos) inbox_.deliver(rest.substr(0, nl2), rest.substr(nl2 + 1));
    }
  }
  if (c != nullptr) redisFree(c);
}

}  // namespace torvan::push
