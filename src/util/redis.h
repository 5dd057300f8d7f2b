#pragma once
// A connection to Redis for the stores that several processes share (table locks, push routing):
// "host:port" read once, connected with a time-out on every step, logged in when a password is
// set. Failures are logged (never the password) and answered with null.

#include <string>
#include <string_view>

struct redisContext;

namespace torvan::util {

class Logger;

struct RedisEndpoint {
  std::string host;
  int port = 6379;
  std::string password;
  // "host:port"; a missing or bad port is 6379.
  static RedisEndpoint Parse(std::string_view address, std::string password);
  std::string address() const { return host + ":" + std::to_string(port); }
};

// A connected context (free it with redisFree), or null.
redisContext* ConnectRedis(const RedisEndpoint& endpoint, const Logger& log);

}  // namespace torvan::util
