#pragma once
// A raw client of the data server for feeding it bytes that no proper client would send, and
// for watching when the server closes the connection.

#include <poll.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "data/wire.h"
#include "unit/data/dataserver_fixture.h"

namespace torvan::testing {

namespace wire = data::wire;

class RawClient {
 public:
  explicit RawClient(int port) : socket_(io_) {
    socket_.connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)});
  }
  void send(std::string_view bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes.data(), bytes.size())); }
  // Sends what the server still takes; false once it has closed the connection.
  bool trySend(std::string_view bytes) {
    boost::system::error_code ec;
    boost::asio::write(socket_, boost::asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
  }
  // The next frame's message, or nothing when the server closed the connection.
  std::optional<wire::Message> receive() {
    boost::system::error_code ec;
    char buf[65536];
    for (;;) {
      if (auto p = reader_.next()) return wire::decodePayload(*p);
      std::size_t n = socket_.read_some(boost::asio::buffer(buf), ec);
      if (ec) return std::nullopt;
      reader_.feed(std::string_view(buf, n));
    }
  }
  // True when bytes (or the close) can be read within `wait`.
  bool readable(std::chrono::milliseconds wait) {
    pollfd p{socket_.native_handle(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
  }
  bool closedByServer() {
    boost::system::error_code ec;
    char c;
    socket_.read_some(boost::asio::buffer(&c, 1), ec);
    return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
  }
  // True when the server closes the connection within `wait` (frames it sends first are skipped).
  bool closedByServerWithin(std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{socket_.native_handle(), POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      boost::system::error_code ec;
      char buf[4096];
      socket_.read_some(boost::asio::buffer(buf), ec);
      if (ec) return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
    }
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  wire::FrameReader reader_;
};

// A call of ExecSqlStringReturnOneRecord on the fixture's demo database.
inline wire::Call Echo(std::uint32_t id, const std::string& sql) {
  return wire::Call{id, "TServerMethods1.ExecSqlStringReturnOneRecord",
                    {wire::Value::text(sql), wire::Value::text("demo_Mobile"), wire::Value::text(","),
                     wire::Value::text(DataServerProcess::ConnectString())}};
}

// The header of a frame that declares `length` payload bytes.
inline std::string FrameHeader(std::uint32_t length) {
  std::string h;
  wire::putU32(h, length);
  return h;
}

}  // namespace torvan::testing
