#pragma once
// Opening the listening socket of a tool's server, with the failure every server program words
// the same way: "cannot listen on HOST:PORT: <reason>".

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <functional>
#include <string>

#include "util/log.h"
#include "util/result.h"

namespace torvan::net {

// The system's text for an error, as strerror words it ("address already in use").
inline std::string SystemText(const boost::system::error_code& ec) {
  std::string text = ec.message();
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// Resolves host and port (port "0" picks a free one), binds with address reuse and listens.
inline util::Status Listen(boost::asio::ip::tcp::acceptor& acceptor, const std::string& host,
                           const std::string& port) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  std::string where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
  auto failure = [&](const boost::system::error_code& ec) {
    return util::Status::failure("cannot listen on " + where + ": " + SystemText(ec));
  };
  boost::system::error_code ec;
  tcp::resolver resolver(acceptor.get_executor());
  auto results = resolver.resolve(host, port, ec);
  if (ec) return failure(ec);
  if (results.empty()) return failure(asio::error::host_not_found);
  tcp::endpoint ep = results.begin()->endpoint();
  acceptor.open(ep.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(ep, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    return failure(ec);
  }
  return util::Status::success();
}

// "HOST:PORT" the acceptor listens on (the port chosen for port 0), for the "listening" line.
inline std::string LocalAddress(const boost::asio::ip::tcp::acceptor& acceptor) {
  boost::system::error_code ec;
  auto ep = acceptor.local_endpoint(ec);
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

// SIGTERM and SIGINT log which arrived and call `stop`.
inline void StopOnSignals(boost::asio::signal_set& signals, const util::Logger& log, std::function<void()> stop) {
  signals.add(SIGTERM);
  signals.add(SIGINT);
  signals.async_wait([&log, stop = std::move(stop)](boost::system::error_code ec, int sig) {
    if (ec) return;
    log.info("signal", {{"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}});
    stop();
  });
}

}  // namespace torvan::net
