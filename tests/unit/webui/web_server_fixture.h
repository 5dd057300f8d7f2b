/*
 * Starts a real server on a free loopback port for each test and gives the tests clients to talk
 * to it. SetUp lays out a temporary directory and fills the configuration and hooks; a test may
 * change both before it calls start(), which hands them to the server. Requests then travel
 * through Client or the raw helpers, and the ids needed to address a session and its controls are
 * cut out of the boot page. Handlers leave their results in the fixture or wait at a Gate, which
 * TearDown opens before it destroys the server.
 */
#pragma once
// A real WebServer on 127.0.0.1:0 with a small application (an edit, a label, buttons, upload
// controls), and clients that talk to it over loopback.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "webui/controls.h"
#include "webui/session.h"
#include "webui/web_server.h"
#include "webui/window.h"

namespace torvan::webui::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using nlohmann::json;
using Headers = std::vector<std::pair<std::string, std::string>>;
using Response = http::response<http::string_body>;

// A keep-alive HTTP client on one connection; every read and write gives up after `timeout`.
class Client {
 public:
  // The connect is synchronous, so the time-out does not cover it; a refused connection throws
  // from the constructor.
  explicit Client(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(20))
      : stream_(ioc_), timeout_(timeout) {
    stream_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  }
  void write(http::verb verb, const std::string& target, const std::string& body = {},
             const std::string& contentType = "application/json", const Headers& headers = {}) {
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1");
    for (const auto& [k, v] : headers) req.set(k, v);
    // A POST gets its length header even with an empty body, so the server knows where the request
    // ends. A GET without a body gets neither a type nor a length.
    if (!body.empty() || verb == http::verb::post) {
      req.set(http::field::content_type, contentType);
      req.body() = body;
      req.prepare_payload();
    }
    // An answer to HEAD may name a length but carries no body. read() needs this flag to keep from
    // waiting for one, so each write must be followed by its read before the next write.
    head_ = verb == http::verb::head;
    stream_.expires_after(timeout_);
    beast::error_code ec;
    http::async_write(stream_, req, [&ec](beast::error_code e, std::size_t) { ec = e; });
    runOnce(ec);
  }
  Response read() {
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    parser.skip(head_);
    stream_.expires_after(timeout_);
    beast::error_code ec;
    // The buffer outlives the call because a read can take in bytes that belong to the next answer
    // on the connection.
    http::async_read(stream_, buffer_, parser, [&ec](beast::error_code e, std::size_t) { ec = e; });
    runOnce(ec);
    return parser.release();
  }
  Response send(http::verb verb, const std::string& target, const std::string& body = {},
                const std::string& contentType = "application/json", const Headers& headers = {}) {
    write(verb, target, body, contentType, headers);
    return read();
  }
  Response get(const std::string& target, const Headers& headers = {}) {
    return send(http::verb::get, target, {}, {}, headers);
  }

 private:
  // The stream's time-out holds for asynchronous operations only, so each one runs to its end here.
  void runOnce(const beast::error_code& ec) {
    // run() leaves the context stopped once its work is done; without the restart the next
    // operation would return at once, not carried out. The handler fills ec during run(), so it is
    // checked only afterwards.
    ioc_.restart();
    ioc_.run();
    if (ec) throw beast::system_error(ec);
  }

  // Declared before the stream, which is built on it and must be destroyed first.
  net::io_context ioc_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::chrono::milliseconds timeout_;
  bool head_ = false;
};

// One request on a new connection; nullopt when no complete answer came within `limit`.
inline std::optional<Response> AnswerWithin(std::chrono::milliseconds limit, std::uint16_t port,
                                            http::verb verb, const std::string& target,
                                            const std::string& body = {}) {
  try {
    // The client is made inside the try, so a refused connection also gives nullopt. The limit
    // holds for the write and the read separately, so the two together may take up to twice as
    // long.
    Client c(port, limit);
    return c.send(verb, target, body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Raw bytes to the server, and the answer it gives (empty when it closed without one).
inline std::optional<Response> RawExchange(std::uint16_t port, const std::string& bytes) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  stream.expires_after(std::chrono::seconds(10));
  net::write(stream, net::buffer(bytes));
  beast::flat_buffer buf;
  Response res;
  beast::error_code ec;
  // Only a failed read gives nullopt; a failed connect or write throws.
  http::read(stream, buf, res, ec);
  if (ec) return std::nullopt;
  return res;
}

// The text searched for is 18 characters long and the id is the 32 characters after it. A page
// without a boot call, such as an error page, gives an empty string.
inline std::string SessionIdOf(const std::string& page) {
  auto p = page.find("Torvan.boot({\"s\":\"");
  if (p == std::string::npos) return {};
  return page.substr(p + 18, 32);
}

// Finds the name, then goes back to the nearest id before it, so it relies on the id standing
// ahead of the name: from "id":"v5","name":"ed" it takes v5. The name must be on the page.
inline std::string ClientIdOf(const std::string& page, const std::string& name) {
  auto p = page.find("\"name\":\"" + name + "\"");
  auto id = page.rfind("\"id\":\"", p);
  return page.substr(id + 6, page.find('"', id + 6) - id - 6);
}

// Holds hooks that stand for slow work until the test lets them go (or 10 s pass).
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    // The predicate lets a caller pass at once when the gate is already open and guards against
    // wake-ups without a cause. When the time runs out the caller simply goes on.
    cv_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
  }
  void open() {
    {
      // The flag changes under the lock, so a waiter cannot check it, miss the notification and
      // then sleep. The gate stays open for later callers until close().
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes that run side by side out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("torvan-ws-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "files" / "SRC");
    fs::create_directories(dir_ / "client");
    std::ofstream(dir_ / "files" / "SRC" / "pic.png") << "PNGDATA";
    std::ofstream(dir_ / "client" / "torvan.js") << "var Torvan={};";
    std::ofstream(dir_ / "client" / "favicon.svg") << "<svg/>";
    std::ofstream(dir_ / "jquery.js") << "/*jq*/";
    // Lies in the root but outside the public folders, as a target for paths that try to climb
    // out.
    std::ofstream(dir_ / "secret.txt") << "secret";
    cfg_.bindAddress = "127.0.0.1";
    // Port 0 lets the system choose a free port, so tests must ask the server for the real one.
    cfg_.port = 0;
    cfg_.root = dir_.string();
    cfg_.clientDir = (dir_ / "client").string();
    cfg_.jqueryFile = (dir_ / "jquery.js").string();
    // Each page opened without a session takes one of these places; a test that needs more raises
    // the limit before start().
    cfg_.maxSessions = 3;
    cfg_.ioThreads = 2;
    // Runs for each new session, so each one gets its own set of controls under the same names.
    hooks_.mainShown = [this](WebSession& s) {
      Window& w = s.mainWindow();
      auto& ed = w.create<TUniEdit>();
      ed.setName("ed");
      auto& lbl = w.create<TUniLabel>();
      lbl.setName("lbl");
      auto& btn = w.create<TUniButton>();
      btn.setName("btn");
      // The references stay good because the edit, the label and the button belong to the same
      // window.
      btn.on("click", [&ed, &lbl](EventArgs&) { lbl.setCaption("Hello " + ed.text()); });
      auto& bye = w.create<TUniButton>();
      bye.setName("bye");
      bye.on("click", [](EventArgs& e) { e.session.terminate("done"); });
      auto& dl = w.create<TUniButton>();
      dl.setName("dl");
      dl.on("click", [](EventArgs& e) { e.session.sendBytes("payload", "数据.txt"); });
      // A handler that waits on a slow peer.
      auto& slow = w.create<TUniButton>();
      slow.setName("slow");
      slow.on("click", [this](EventArgs&) { gate_.wait(); });
      auto& up = w.create<TUniFileUpload>();
      up.setName("up");
      // Ten bytes: "small" with 5 fits, "far too large" with 13 does not.
      up.setMaxSize(10);
      // Reads the file while the handler runs and keeps name and content together, as in "a
      // b.txt:small".
      up.onCompleted = [this](WebSession&, const std::string& path, const std::string& name) {
        std::ifstream in(path, std::ios::binary);
        uploaded_ = name + ":" + std::string(std::istreambuf_iterator<char>(in), {});
      };
      auto& big = w.create<TUniFileUpload>();
      big.setName("big");
      big.setMaxSize(8 * 1024 * 1024);
      big.onCompleted = [this](WebSession&, const std::string& path, const std::string& name) {
        uploaded_ = name + ":" + std::to_string(fs::file_size(path));
      };
      w.onAjax = [](EventArgs& e) { e.session.addJavaScript("got('" + e.name + "');"); };
    };
    hooks_.httpCommand = [](const HttpRequestInfo& r) -> std::optional<std::string> {
      if (r.path == "/Version") return "1.010";
      if (r.path == "/Echo") return r.params.value("a") + "|" + r.body;
      // No value means that the request is not a command and goes on to the normal handling.
      return std::nullopt;
    };
  }
  void TearDown() override {
    // The order matters: waiting handlers are let go first, then the server ends, and only then do
    // the files it uses disappear.
    gate_.open();
    server_.reset();
    fs::remove_all(dir_);
  }
  WebServer& start() {
    server_ = std::make_unique<WebServer>(cfg_, hooks_);
    server_->start();
    return *server_;
  }
  std::string clientIdOf(const std::string& page, const std::string& name) {
    return ClientIdOf(page, name);
  }
  // A click of the named control of the session whose boot page is `page`.
  static std::string Click(const std::string& page, const std::string& name) {
    return json{{"s", SessionIdOf(page)}, {"w", "w0"}, {"c", ClientIdOf(page, name)}, {"e", "click"}}.dump();
  }
  static std::string UploadBody(const std::string& content) {
    // The boundary B must match the one named in the request's Content-Type.
    return "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a b.txt\"\r\n"
           "Content-Type: text/plain\r\n\r\n" + content + "\r\n--B--\r\n";
  }
  std::size_t tempFileCount() const {
    std::error_code ec;
    std::size_t n = 0;
    // While no temp directory exists the iterator reports an error instead of throwing, and the
    // count is 0.
    for (auto it = fs::directory_iterator(dir_ / "temp", ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  }

  fs::path dir_;
  ServerConfig cfg_;
  Hooks hooks_;
  Gate gate_;
  std::unique_ptr<WebServer> server_;
  std::string uploaded_;
};

}  // namespace torvan::webui::testing
