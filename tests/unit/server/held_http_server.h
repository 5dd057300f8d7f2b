#pragma once
// A one-answer HTTP server on a free loopback port that holds its answer until the test releases
// it, so a test can order what concurrent downloads do. Every wait is bounded, so a broken test
// fails instead of hanging.

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace torvan::testing {

class HeldHttpServer {
 public:
  explicit HeldHttpServer(std::string body)
      : body_(std::move(body)), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  ~HeldHttpServer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = released_ = true;
    }
    changed_.notify_all();
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket wake(io_);
    wake.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ec);
    thread_.join();
  }

  unsigned short port() const { return port_; }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  int requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Waits until a request arrived or `done` says to stop waiting; true when a request arrived.
  template <class Done>
  bool waitForRequest(Done done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return requests_ > 0 || done(); });
    return requests_ > 0;
  }
  // Wakes waitForRequest callers after a condition of the test changed.
  void poke() {
    { std::lock_guard lock(mutex_); }  // a waiter between its check and its wait is not missed
    changed_.notify_all();
  }

 private:
  void serve() {
    namespace http = boost::beast::http;
    for (;;) {
      boost::asio::ip::tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      {
        std::lock_guard lock(mutex_);
        if (ec || stop_) return;
      }
      boost::beast::flat_buffer buffer;
      http::request<http::string_body> req;
      http::read(socket, buffer, req, ec);
      if (ec) continue;
      {
        std::unique_lock lock(mutex_);
        ++requests_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
      }
      http::response<http::string_body> res{http::status::ok, 11};
      res.body() = body_;
      res.keep_alive(false);
      res.prepare_payload();
      http::write(socket, res, ec);
      socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }
  }

  std::string body_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool released_ = false;
  int requests_ = 0;
  std::thread thread_;
};

}  // namespace torvan::testing
