/*
 * Runs accept, read, look-up and reply in a loop on one background thread, with a single request
 * per connection. The test's thread may change the table and read the log while that loop runs, so
 * both are guarded by one mutex; the stop flag is atomic instead. The destructor ends the loop and
 * joins the thread.
 */
#pragma once
// A small HTTP server on a free loopback port for tests that need a real peer: it answers GET
// requests from a path → body table and records the requests it saw.

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvan::testing {

class TinyHttpServer {
 public:
  TinyHttpServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    // Port 0 left the choice to the kernel. The acceptor listens before the thread starts, so
    // clients may connect as soon as the constructor returns.
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  ~TinyHttpServer() {
    // Set before the wake-up connection: otherwise the loop could take that one for a request and
    // sit reading from it while join() waits.
    stop_ = true;
    boost::system::error_code ec;
    // Wake the blocking accept with one last connection.
    boost::asio::ip::tcp::socket s(io_);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ec);
    thread_.join();
  }

  void set(const std::string& target, std::string body, unsigned status = 200) {
    std::lock_guard lock(mutex_);
    routes_[target] = {status, std::move(body)};
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  unsigned short port() const { return port_; }

 private:
  void serve() {
    namespace http = boost::beast::http;
    while (!stop_) {
      boost::asio::ip::tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stop_) break;
      boost::beast::flat_buffer buffer;
      http::request<http::string_body> req;
      http::read(socket, buffer, req, ec);
      if (ec) continue;
      std::string target(req.target());
      std::pair<unsigned, std::string> route{404, "not found"};
      {
        // The route is copied out under the lock, so the reply is written with the mutex free. The
        // key is the whole target: /a?x=1 does not match /a.
        std::lock_guard lock(mutex_);
        seen_.push_back(target);
        if (auto it = routes_.find(target); it != routes_.end()) route = it->second;
      }
      http::response<http::string_body> res{static_cast<http::status>(route.first), 11};
      res.body() = route.second;
      res.keep_alive(false);
      res.prepare_payload();
      http::write(socket, res, ec);
      socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, std::pair<unsigned, std::string>> routes_;
  std::vector<std::string> seen_;
  std::thread thread_;
};

}  // namespace torvan::testing
