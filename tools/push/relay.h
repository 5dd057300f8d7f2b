#pragma once
// Routing between several push servers through Redis: each server records the names logged in on
// it ("torvan:push:user:NAME" = its id), keeps an alive mark while it runs, and listens on its own
// channel. A message for a name held by another live server is published to that server's channel
// and delivered there; a login of a name held elsewhere closes the earlier link there, as a second
// login on one server does.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "util/redis.h"

struct redisContext;

namespace torvan::push {

class Relay {
 public:
  virtual ~Relay() = default;
  // `name` is logged in here now.
  virtual void Claim(const std::string& name) = 0;
  // `name` left this server.
  virtual void Release(const std::string& name) = 0;
  // Hands the frame to the live server holding `receiver`; false when none does.
  virtual bool Forward(std::string_view receiver, const std::string& frame) = 0;
};

// What arrives from the other servers.
struct RelayInbox {
  std::function<void(const std::string& receiver, std::string frame)> deliver;
  std::function<void(const std::string& name)> close;
};

class RedisRelay : public Relay {
 public:
  // `address` is "host:port". Starts the listening thread; it reconnects while Redis is away.
  RedisRelay(std::string address, std::string password, RelayInbox inbox);
  ~RedisRelay() override;

  void Claim(const std::string& name) override;
  void Release(const std::string& name) override;
  bool Forward(std::string_view receiver, const std::string& frame) override;
  const std::string& id() const { return id_; }

 private:
  // One command on the command connection; the reply's integer, or -1 on failure.
  long long Eval(const char* script, const std::string& key, const std::string& a,
                 const std::string& b);
  // The command connection, opened again when it broke; with mutex_ held.
  redisContext* Commands();
  redisContext* Subscribe();
  void Listen(redisContext* subscription);
  void MarkAlive();

  util::RedisEndpoint endpoint_;
  RelayInbox inbox_;
  const std::string id_;
  std::mutex mutex_;  // the command connection
  redisContext* commands_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::thread listener_;
};

}  // namespace torvan::push
