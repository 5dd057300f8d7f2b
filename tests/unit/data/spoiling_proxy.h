#pragma once
// A loopback relay between the runtime and a real data server that spoils chosen calls, for the
// failures a healthy server never shows on demand.

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/wire.h"

namespace torvan::testing {

// Stands between the runtime and the data server and spoils chosen calls: it answers one with
// the server's busy frame instead of passing it on, or passes one on and drops the connection
// instead of the reply. Every other byte goes through.
class SpoilingProxy {
 public:
  enum class Spoil { Busy, LoseReply };

  SpoilingProxy(int serverPort, std::map<int, Spoil> spoils)
      : acceptor_(io_, {boost::asio::ip::address_v4::loopback(), 0}), server_(serverPort), spoils_(std::move(spoils)) {
    thread_ = std::thread([this] { acceptLoop(); });
  }
  ~SpoilingProxy() {
    stop_ = true;
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
    std::lock_guard lock(mutex_);
    for (auto& c : clients_) ::shutdown(c->native_handle(), SHUT_RDWR);
    for (auto& t : workers_) t.join();
  }
  int port() { return acceptor_.local_endpoint().port(); }
  int callsSeen() { return calls_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  int server_;
  std::map<int, Spoil> spoils_;
  std::atomic<int> calls_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> clients_;
  std::vector<std::thread> workers_;

  void acceptLoop() {
    while (!stop_) {
      auto client = std::make_shared<boost::asio::ip::tcp::socket>(io_);
      boost::system::error_code ec;
      acceptor_.accept(*client, ec);
      if (ec || stop_) return;
      std::lock_guard lock(mutex_);
      clients_.push_back(client);
      workers_.emplace_back([this, client] { relay(*client); });
    }
  }

  // One frame from `from`, or nothing when it closed.
  static std::optional<std::string> frame(boost::asio::ip::tcp::socket& from, data::wire::FrameReader& reader) {
    char buf[65536];
    for (;;) {
      if (auto p = reader.next()) {
        std::string whole(data::wire::kHeaderSize, '\0');
        for (std::size_t i = 0; i < 4; ++i) whole[i] = static_cast<char>((p->size() >> (24 - 8 * i)) & 0xFF);
        return whole + *p;
      }
      boost::system::error_code ec;
      std::size_t n = from.read_some(boost::asio::buffer(buf), ec);
      if (ec) return std::nullopt;
      reader.feed(std::string_view(buf, n));
    }
  }

  // The runtime sends one call and waits for its reply, so relaying frame by frame suffices.
  void relay(boost::asio::ip::tcp::socket& client) {
    boost::asio::ip::tcp::socket upstream(io_);
    boost::system::error_code ec;
    upstream.connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(server_)}, ec);
    if (ec) return;
    data::wire::FrameReader fromClient, fromServer;
    while (auto call = frame(client, fromClient)) {
      const int n = calls_++;
      auto spoil = spoils_.find(n);
      if (spoil != spoils_.end() && spoil->second == Spoil::Busy) {
        boost::asio::write(client, boost::asio::buffer(data::wire::encode(data::wire::Error{0, "the data server is busy (too many connections)"})), ec);
        break;
      }
      boost::asio::write(upstream, boost::asio::buffer(*call), ec);
      auto reply = frame(upstream, fromServer);
      if (!reply || spoil != spoils_.end()) break;
      boost::asio::write(client, boost::asio::buffer(*reply), ec);
    }
    client.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  }
};

}  // namespace torvan::testing
