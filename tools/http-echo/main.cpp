// torvan-http-echo: a stand-in for the HTTP services that scripts call, for tests and the demo.
// It tells a client what its request looked like, answers with what the client asks for, or
// answers late.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <string>

#include "standin/command_line.h"
#include "util/log.h"
#include "util/text.h"
#include "webui/http_util.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace torvan;

namespace {

constexpr const char* kHelp = R"(usage:
  torvan-http-echo --listen HOST:PORT
      Answers on loopback (PORT 0 picks a free one; the log line "listening" shows it):
        /echo   the request as JSON: method, path, query, headers, body, and the fields of a
                form-encoded body ("form") or the parts of a multipart one ("parts")
        /reply?body=TEXT[&status=N][&type=CONTENT-TYPE][&cookie=NAME=VALUE]
                TEXT as the body, with that status, type and Set-Cookie header
        /slow?ms=N
                "slow" after N milliseconds (at most 60000)
      anything else: 404. Stops cleanly on SIGTERM or SIGINT.
)";

const util::Logger kLog("http-echo");

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Splits at the first '=' only, so "a=b=c" gives a the value "b=c". A line without '=' becomes a
// name with an empty value, as substr(0, npos) takes it whole. Assignment overwrites: of "a=1" and
// "a=2" only "2" is left.
nlohmann::json Fields(const util::TextList& lines) {
  nlohmann::json out = nlohmann::json::object();
  for (std::size_t i = 0; i < lines.count(); ++i) {
    const std::string& l = lines[i];
    const auto eq = l.find('=');
    out[l.substr(0, eq)] = eq == std::string::npos ? std::string() : l.substr(eq + 1);
  }
  return out;
}

std::string Echo(const Request& req, std::string_view path, std::string_view query) {
  nlohmann::json j;
  j["method"] = std::string(req.method_string());
  j["path"] = std::string(path);
  j["query"] = Fields(webui::ParseQuery(query));
  nlohmann::json headers = nlohmann::json::object();
  // Keys keep the spelling the client sent. A header repeated in the same spelling shows only its
  // last value, because the JSON object holds one value per key.
  for (const auto& h : req) headers[std::string(h.name_string())] = std::string(h.value());
  j["headers"] = headers;
  j["body"] = req.body();
  const std::string type(req[http::field::content_type]);
  // Tested as a prefix because parameters may follow the media type, such as a charset here or the
  // boundary of a multipart body. ParseMultipart gets the whole header value for that reason.
  if (type.starts_with("application/x-www-form-urlencoded")) {
    j["form"] = Fields(webui::ParseQuery(req.body()));
  } else if (type.starts_with("multipart/form-data")) {
    nlohmann::json parts = nlohmann::json::array();
    for (const auto& p : webui::ParseMultipart(req.body(), type)) {
      parts.push_back({{"name", p.name}, {"fileName", p.fileName},
                       {"contentType", p.contentType}, {"value", std::string(p.body)}});
    }
    j["parts"] = parts;
  }
  // Bytes that are not UTF-8 are shown as U+FFFD rather than refused.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One client link, cycling through read, answer and write until an error or a request without
// keep-alive. No list of connections exists: each pending handler holds a shared_ptr to the
// object, and when a handler returns without starting another operation the last reference goes
// and the socket closes. The buffer, parser and response are members because asynchronous
// operations use them after the starting method has returned.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // The timer takes its executor from stream_, so stream_ must stay declared before timer_:
  // members are initialised in declaration order.
  explicit Connection(tcp::socket socket) : stream_(std::move(socket)), timer_(stream_.get_executor()) {}
  // Kept apart from the constructor because read() calls shared_from_this(), which works only once
  // a shared_ptr owns the object.
  void start() { read(); }

 private:
  beast::tcp_stream stream_;
  // Lives across requests: a read may already have taken in the first bytes of the next request,
  // and the following read has to find them here.
  beast::flat_buffer buffer_;
  std::unique_ptr<http::request_parser<http::string_body>> parser_;
  Response res_;
  asio::steady_timer timer_;

  void read() {
    // A parser takes in a single message, so every request gets a new one. This also ends the life
    // of the previous request, to which answer() holds only a reference.
    parser_ = std::make_unique<http::request_parser<http::string_body>>();
    parser_->header_limit(16 * 1024);
    parser_->body_limit(4 * 1024 * 1024);
    // A client that has not sent a complete request in this time makes the read fail. The handler
    // then does nothing, which drops the connection.
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (!ec) self->answer();
                     });
  }

  void answer() {
    const Request& req = parser_->get();
    const std::string target(req.target());
    const auto q = target.find('?');
    const std::string path = target.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    const util::TextList params = webui::ParseQuery(query);
    // The response object is reused on a kept-alive link. Without the reset, a Set-Cookie header
    // from an earlier /reply would appear in later answers.
    res_ = {};
    res_.version(req.version());
    res_.keep_alive(req.keep_alive());
    res_.result(http::status::ok);
    res_.set(http::field::content_type, "text/plain; charset=utf-8");
    kLog.info("request", {{"method", std::string(req.method_string())}, {"path", path}});
    if (path == "/echo") {
      res_.set(http::field::content_type, "application/json; charset=utf-8");
      res_.body() = Echo(req, path, query);
    } else if (path == "/reply") {
      res_.result(static_cast<unsigned>(util::StrToIntDef(params.value("status"), 200)));
      // set() replaces a field, so a type given by the caller takes the place of the text/plain
      // stored above.
      if (auto type = params.value("type"); !type.empty()) res_.set(http::field::content_type, type);
      if (auto cookie = params.value("cookie"); !cookie.empty())
        res_.set(http::field::set_cookie, cookie + "; Path=/");
      res_.body() = params.value("body");
    } else if (path == "/slow") {
      // Out-of-range values are moved to the nearest limit: ms=90000 waits 60000 and ms=-5 waits
      // 0.
      const int ms = std::clamp(util::StrToIntDef(params.value("ms"), 1000), 0, 60000);
      res_.body() = "slow";
      timer_.expires_after(std::chrono::milliseconds(ms));
      // Waiting on the timer leaves the thread free to serve other connections. The handler sends
      // the response later, so this branch must return before the write() at the end, or the
      // response would be sent twice.
      timer_.async_wait([self = shared_from_this()](beast::error_code) { self->write(); });
      return;
    } else {
      res_.result(http::status::not_found);
      res_.body() = "not found";
    }
    write();
  }

  void write() {
    // Derives Content-Length from the body, so it has to run after the body is final. On a
    // kept-alive link the client needs that length to know where the answer ends.
    res_.prepare_payload();
    http::async_write(stream_, res_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      // Nothing is started after the shutdown, so this handler's reference is the last one and the
      // connection is destroyed when it returns.
      if (ec || !self->res_.keep_alive()) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      self->read();
    });
  }
};

// Takes one connection and then arms itself again from the handler, so the calls do not nest. A
// failed accept is skipped and the loop goes on; only a closed acceptor ends it. The acceptor is
// held by reference and must outlive io.run().
void Accept(tcp::acceptor& acceptor) {
  acceptor.async_accept([&acceptor](beast::error_code ec, tcp::socket s) {
    if (!acceptor.is_open()) return;
    if (!ec) std::make_shared<Connection>(std::move(s))->start();
    Accept(acceptor);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const auto [host, port] = tools::ParseListenCommandLine(argc, argv, "torvan-http-echo", kHelp);
  asio::io_context io;
  tcp::acceptor acceptor(io);
  beast::error_code ec;
  tcp::resolver resolver(io);
  auto found = resolver.resolve(host, port, ec);
  // Only the first address the name resolves to is tried. Every later step runs only while ec is
  // clear, so the message below carries the first failure.
  if (!ec && !found.empty()) {
    const tcp::endpoint ep = found.begin()->endpoint();
    acceptor.open(ep.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(ep, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  } else if (!ec) {
    // An empty result without an error would otherwise slip past the check below with an acceptor
    // that was never opened.
    ec = asio::error::host_not_found;
  }
  if (ec) {
    std::cerr << "torvan-http-echo: cannot listen on " << host << ":" << port << ": " << ec.message() << "\n";
    return 1;
  }
  asio::signal_set signals(io, SIGTERM, SIGINT);
  // Closing the acceptor ends the accept loop, and stop() makes run() return even while a /slow
  // timer or an idle read is pending.
  signals.async_wait([&](beast::error_code, int) {
    acceptor.close();
    io.stop();
  });
  // Asked of the socket rather than taken from the command line, because port 0 is replaced by the
  // one the system chose.
  const auto local = acceptor.local_endpoint();
  kLog.info("listening", {{"address", local.address().to_string() + ":" + std::to_string(local.port())}});
  Accept(acceptor);
  // Handlers run on this thread alone, which is why Connection needs no lock.
  io.run();
  kLog.info("stopped");
  return 0;
}
