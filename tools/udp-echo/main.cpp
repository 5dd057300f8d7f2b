// torvan-udp-echo: a stand-in for the SMS service and the UDP services that scripts talk to, for
// tests and the demo.

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/signal_set.hpp>

#include <array>
#include <iostream>
#include <optional>
#include <string>

#include "util/items.h"
#include "standin/command_line.h"
#include "util/log.h"
#include "util/text.h"

namespace asio = boost::asio;
using udp = asio::ip::udp;
using namespace torvan;

namespace {

constexpr const char* kHelp = R"(usage:
  torvan-udp-echo --listen HOST:PORT
      Answers every datagram with one datagram to its sender (PORT 0 picks a free port; the log
      line "listening" shows it):
        containing "[silent]"       no answer at all
        containing "[reply=TEXT]"   TEXT
        "Send_SMS;A;B;C"            "0" when the message has three fields and none is empty,
                                    otherwise "1"
        anything else               the datagram itself
      Stops cleanly on SIGTERM or SIGINT.
)";

const util::Logger kLog("udp-echo");

// The checks run in order of precedence: "[silent]" beats "[reply=", and both beat the SMS form,
// so "Send_SMS;A;B;[silent]" gets no answer. An empty optional means send nothing, while an empty
// string still goes out as an empty datagram.
std::optional<std::string> Answer(const std::string& in) {
  if (in.find("[silent]") != std::string::npos) return std::nullopt;
  if (auto at = in.find("[reply="); at != std::string::npos) {
    const auto start = at + 7;
    // Without a closing bracket, find gives npos and the huge length makes substr take the rest of
    // the input. "[reply=OK]" at position 0 gives start 7, length 2.
    return in.substr(start, in.find(']', start) - start);
  }
  if (in.starts_with("Send_SMS;")) {
    const std::string fields = in.substr(9);
    const bool whole = util::GetItems(fields, ";").size() == 3 && util::GetItem(fields, ";", 4).empty();
    return whole ? "0" : "1";
  }
  return in;
}

// Handles one datagram at a time, since a single buffer, peer and reply serve every exchange. The
// handlers capture this, so the object must stay in place while the io_context runs.
class Server {
 public:
  explicit Server(udp::socket socket) : socket_(std::move(socket)) { receive(); }

 private:
  udp::socket socket_;
  udp::endpoint peer_;
  std::array<char, 65536> buffer_{};
  // A member because async_send_to does not copy the bytes, which must live until the send
  // completes.
  std::string reply_;

  void receive() {
    socket_.async_receive_from(asio::buffer(buffer_), peer_, [this](boost::system::error_code ec, std::size_t n) {
      // Cancellation ends the loop; other receive errors just start the next receive.
      if (ec == asio::error::operation_aborted) return;
      if (ec) return receive();
      const std::string in(buffer_.data(), n);
      kLog.info("datagram", {{"from", peer_.address().to_string()}, {"bytes", std::to_string(n)}});
      auto out = Answer(in);
      if (!out) return receive();
      reply_ = std::move(*out);
      // The next receive waits for the send to finish, whether or not it succeeded.
      socket_.async_send_to(asio::buffer(reply_), peer_, [this](boost::system::error_code, std::size_t) { receive(); });
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  const auto [host, port] = tools::ParseListenCommandLine(argc, argv, "torvan-udp-echo", kHelp);
  asio::io_context io;
  udp::socket socket(io);
  boost::system::error_code ec;
  udp::resolver resolver(io);
  auto found = resolver.resolve(host, port, ec);
  if (!ec && !found.empty()) {
    const udp::endpoint ep = found.begin()->endpoint();
    socket.open(ep.protocol(), ec);
    if (!ec) socket.bind(ep, ec);
  } else if (!ec) {
    // An empty result without an error becomes one here, so the check below covers every failure.
    ec = asio::error::host_not_found;
  }
  if (ec) {
    std::cerr << "torvan-udp-echo: cannot listen on " << host << ":" << port << ": " << ec.message() << "\n";
    return 1;
  }
  // Read after bind, when port 0 has become a real port, and before the socket is moved away.
  const auto local = socket.local_endpoint();
  kLog.info("listening", {{"address", local.address().to_string() + ":" + std::to_string(local.port())}});
  Server server(std::move(socket));
  asio::signal_set signals(io, SIGTERM, SIGINT);
  // The server always has an operation pending, so run() returns only through this stop.
  signals.async_wait([&](boost::system::error_code, int) { io.stop(); });
  io.run();
  kLog.info("stopped");
  return 0;
}
