#pragma once
// One client connection of the data server, driven by events: it holds no thread, and while idle
// no buffer beyond a small one for the next call. A call runs on the worker thread that read its frame, so
// answering it needs no hand-off between threads.

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dataserver/backend.h"
#include "dataserver/frame_input.h"
#include "dataserver/server.h"
#include "util/log.h"
#include "util/metrics.h"

namespace torvan::dataserver {

// What the connections of one server share.
struct ConnectionContext {
  const ServerOptions& options;
  CredentialStore& credentials;
  const util::Logger& log;
  SharedAllowance& loginAllowance;
  const std::atomic<bool>& stopping;
  std::function<void(std::uint64_t id)> ended;  // called once, when the connection has closed
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // `socket` belongs to the worker context (run by one thread) that runs everything the
  // connection does.
  Connection(ConnectionContext& context, std::uint64_t id, boost::asio::ip::tcp::socket socket);
  ~Connection();
  // Both thread-safe: they post onto the connection's worker.
  void start();
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  bool beginFrame();
  void run(bool drain);
  void awaitBytes();
  void received(const char* bytes, std::size_t n);
  void readFailed(const boost::system::error_code& ec);
  bool answer();
  bool flush();
  void waitUntil(Clock::time_point deadline);
  void timerFired();
  void refuseFrame(const std::string& message);
  void finish(const std::string& reason);

  ConnectionContext& ctx_;
  const std::uint64_t id_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  MethodHandler handler_;
  FrameInput input_;
  FrameRules rules_;
  Clock::time_point loginBy_;
  Clock::time_point frameStarted_;
  Clock::time_point deadline_ = Clock::time_point::max();  // of what the connection waits for now
  Clock::time_point timerAt_ = Clock::time_point::max();   // when the timer fires (may be earlier)
  std::string out_;  // the reply being sent
  std::size_t sent_ = 0;
  std::uint64_t calls_ = 0;
  util::metrics::RemoteCallCounter counted_;
  std::array<char, 512> small_;  // the read buffer of an idle connection
  bool closed_ = false;
};

}  // namespace torvan::dataserver
