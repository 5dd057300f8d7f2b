/*
 * Turns an address text into an endpoint and opens a connection to it. Each failure path frees the
 * context before returning null, so the caller owns one only on success.
 */
#include "util/redis.h"

#include <hiredis/hiredis.h>

#include <memory>

#include "util/log.h"
#include "util/text.h"

namespace torvan::util {
namespace {
constexpr timeval kTimeout{2, 0};
}

RedisEndpoint RedisEndpoint::Parse(std::string_view address, std::string password) {
  RedisEndpoint e;
  // The last colon splits, so "::1:6380" gives host "::1" and port 6380; without a colon the host
  // is the whole text.
  const auto colon = address.rfind(':');
  e.host = std::string(address.substr(0, colon));
  if (colon != std::string_view::npos) e.port = StrToIntDef(address.substr(colon + 1), 6379);
  e.password = std::move(password);
  return e;
}

redisContext* ConnectRedis(const RedisEndpoint& e, const Logger& log) {
  redisContext* c = redisConnectWithTimeout(e.host.c_str(), e.port, kTimeout);
  if (c == nullptr || c->err != 0) {
    log.warn("redis.unreachable", {{"address", e.address()}, {"error", c ? c->errstr : "out of memory"}});
    if (c) redisFree(c);
    return nullptr;
  }
  // The time-out given above covers only connecting; this one bounds later commands, AUTH
  // included.
  redisSetTimeout(c, kTimeout);
  if (e.password.empty()) return c;
  // %b with a length passes spaces and NUL characters in the password unchanged.
  std::unique_ptr<redisReply, decltype(&freeReplyObject)> r(
      static_cast<redisReply*>(redisCommand(c, "AUTH %b", e.password.data(), e.password.size())),
      &freeReplyObject);
  if (!r || r->type == REDIS_REPLY_ERROR) {
    log.warn("redis.auth", {{"address", e.address()}});
    redisFree(c);
    return nullptr;
  }
  return c;
}

}  // namespace torvan::util
