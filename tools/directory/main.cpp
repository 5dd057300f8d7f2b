// torvan-directory: the application directory service over HTTP, answering from a local table.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "directory/app_table.h"
#include "directory/register_key.h"
#include "util/log.h"
#include "util/text.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace torvan;

namespace {

constexpr const char* kHelp = R"(usage:
  torvan-directory --listen HOST:PORT --table FILE [--register-key-file KEYFILE]
      Serve GET /HYDWID?Function=get_app_all_info|get_app_conn_info|create_vyx_app...
      from FILE, an INI-style table with one [section] per application (see
      docs/directory.md). PORT 0 picks a free port (the log line "listening" shows it).
      With KEYFILE (a line made by hash-key), create_vyx_app needs RegisterKey=the
      password; without it anyone who reaches the service may register applications.
      Stops cleanly on SIGTERM or SIGINT.
  torvan-directory hash-key
      Read a registration password from standard input and print its hash for KEYFILE.
  torvan-directory --help
)";

const util::Logger kLog("directory");

// One client connection, cycling through read, onRead and write while keep-alive holds, with one
// operation pending at a time. The handlers hold a shared_ptr to the session, which keeps it alive
// until close() leaves nothing pending. It must therefore be owned by a shared_ptr before start()
// is called. The table is only referenced and has to outlive the running handlers.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, directory::AppTable& table) : stream_(std::move(socket)), table_(table) {}
  void start() { read(); }

 private:
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{8192};
  // A Beast parser takes a single message, so read() makes a new one per request. buffer_ stays,
  // as it may already hold the start of the next request.
  std::unique_ptr<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> res_;
  directory::AppTable& table_;

  void read() {
    parser_ = std::make_unique<http::request_parser<http::string_body>>();
    parser_->header_limit(8 * 1024);
    parser_->body_limit(64 * 1024);
    // The deadline is not set again before the reply is written, so the 30 seconds cover waiting
    // for a request, reading it and sending the answer.
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    // Ordinary ends of a connection: the client closed it between requests, the deadline passed or
    // the operation was cancelled. Only other errors are logged.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted) {
      close();
      return;
    }
    if (ec) {
      kLog.warn("request.bad", {{"error", ec.message()}});
      close();
      return;
    }
    auto& req = parser_->get();
    res_ = {};
    // The version goes first because keep_alive() picks the Connection header according to it.
    res_.version(req.version());
    res_.keep_alive(req.keep_alive());
    res_.set(http::field::server, "torvan-directory");
    res_.set(http::field::content_type, "text/plain; charset=utf-8");
    std::string target(req.target());
    if (req.method() != http::verb::get) {
      res_.result(http::status::method_not_allowed);
      res_.body() = "only GET is served";
    } else if (auto body = directory::HandleRequest(table_, target)) {
      res_.result(http::status::ok);
      res_.body() = std::move(*body);
    } else {
      res_.result(http::status::not_found);
      res_.body() = "not found";
    }
    std::string function = target.substr(0, 200);
    // Logs the text after "Function=" and not the whole target, as the same query can carry
    // passwords. In "/HYDWID?Function=get_app_all_info&HYDWID=demo" p is 8 and the '&' is at 33,
    // so 33 - 8 - 9 = 16 characters are taken. Without an '&' the count is huge and substr stops
    // at the end.
    if (auto p = function.find("Function="); p != std::string::npos) function = function.substr(p + 9, function.find('&', p) - p - 9);
    else function = "-";
    kLog.info("request", {{"function", function},
                          {"status", std::to_string(res_.result_int())},
                          {"ok", res_.body().rfind("VYX_OK", 0) == 0 ? "1" : "0"}});
    res_.prepare_payload();
    http::async_write(stream_, res_, [self = shared_from_this()](beast::error_code e, std::size_t) {
      if (e || !self->res_.keep_alive()) {
        self->close();
        return;
      }
      self->read();
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }
};

// Takes one connection, then starts the next wait from the handler. Each session gets its own
// strand, so its handlers would not overlap even if several threads ran the context.
void Accept(tcp::acceptor& acceptor, directory::AppTable& table) {
  acceptor.async_accept(asio::make_strand(acceptor.get_executor()), [&](beast::error_code ec, tcp::socket s) {
    if (ec) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      // Out of descriptors or memory: retrying at once would only spin, so wait a little.
      auto timer = std::make_shared<asio::steady_timer>(acceptor.get_executor(),
                                                         std::chrono::milliseconds(100));
      // The handler holds the timer, since destroying it would cancel the wait at once.
      timer->async_wait([&acceptor, &table, timer](beast::error_code) { Accept(acceptor, table); });
      return;
    }
    std::make_shared<Session>(std::move(s), table)->start();
    Accept(acceptor, table);
  });
}

}  // namespace

// Returns 2 for unusable arguments or an unusable key file, 1 when the table is missing or the
// address cannot be listened on.
int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:9000", tableFile, keyFile;
  if (argc == 2 && std::string(argv[1]) == "hash-key") {
    std::string password;
    std::getline(std::cin, password);
    // Input with CRLF line ends would otherwise make the '\r' part of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
      std::cerr << "torvan-directory: hash-key needs a password on standard input\n";
      return 2;
    }
    std::cout << directory::HashRegisterKey(password) << "\n";
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if ((a == "--listen" || a == "--table" || a == "--register-key-file") && i + 1 < argc) {
      (a == "--listen" ? listen : a == "--table" ? tableFile : keyFile) = argv[++i];
    } else {
      std::cerr << "torvan-directory: unknown argument '" << a << "'\n\n" << kHelp;
      return 2;
    }
  }
  if (tableFile.empty()) {
    std::cerr << "torvan-directory: --table FILE is needed\n\n" << kHelp;
    return 2;
  }
  if (!std::filesystem::exists(tableFile)) {
    std::cerr << "torvan-directory: table file " << tableFile << " does not exist\n";
    return 1;
  }
  // The last colon separates the port, so an IPv6 host is written without brackets: "::1:9000"
  // gives "::1" and "9000".
  auto colon = listen.rfind(':');
  if (colon == std::string::npos || !util::TryStrToInt(listen.substr(colon + 1))) {
    std::cerr << "torvan-directory: --listen needs HOST:PORT, got '" << listen << "'\n";
    return 2;
  }
  util::SetLogSink([](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });

  asio::io_context io;
  tcp::acceptor acceptor(io);
  beast::error_code ec;
  tcp::resolver resolver(io);
  auto results = resolver.resolve(listen.substr(0, colon), listen.substr(colon + 1), ec);
  tcp::endpoint ep;
  // Each later step runs only while ec is clear, so the first failure is the one reported. If the
  // name resolves to nothing without an error, the acceptor stays closed and set_option fails
  // instead.
  if (!ec && !results.empty()) {
    ep = results.begin()->endpoint();
    acceptor.open(ep.protocol(), ec);
  }
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(ep, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::string why = ec.message();
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    std::cerr << "torvan-directory: cannot listen on " << listen << ": " << why << "\n";
    return 1;
  }
  directory::AppTable table(tableFile);
  if (!keyFile.empty()) {
    std::ifstream in(keyFile);
    std::string hash;
    std::getline(in, hash);
    hash = util::Trim(hash);
    // The key file is read once, at the start. A missing or damaged one stops the program here,
    // where an empty hash would leave registration open to everyone.
    if (!directory::IsRegisterKeyHash(hash)) {
      std::cerr << "torvan-directory: " << keyFile << " holds no key made by 'torvan-directory hash-key'\n";
      return 2;
    }
    table.setRegisterKeyHash(hash);
  } else {
    kLog.warn("registration.open", {{"hint", "start with --register-key-file to require a password"}});
  }
  asio::signal_set signals(io, SIGTERM, SIGINT);
  // io.stop() makes run() return without waiting for open sessions.
  signals.async_wait([&](beast::error_code e, int sig) {
    if (e) return;
    kLog.info("signal", {{"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}});
    acceptor.close();
    io.stop();
  });
  // Asked of the socket because PORT 0 leaves the choice to the system. Clients can connect once
  // this line appears, since listen() has already succeeded.
  auto local = acceptor.local_endpoint();
  kLog.info("listening", {{"address", local.address().to_string() + ":" + std::to_string(local.port())},
                          {"table", tableFile}});
  Accept(acceptor, table);
  // Accept only queued the first wait; the handlers run in here, on this one thread.
  io.run();
  kLog.info("stopped");
  return 0;
}
