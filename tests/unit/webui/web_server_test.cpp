#include "webui/web_server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

#include "webui/controls.h"
#include "webui/session.h"
#include "webui/window.h"

namespace torvan::webui {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using nlohmann::json;

// A keep-alive HTTP client on one connection.
class Client {
 public:
  explicit Client(std::uint16_t port) : stream_(ioc_) {
    stream_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  }
  http::response<http::string_body> send(http::verb verb, const std::string& target,
                                         const std::string& body = {},
                                         const std::string& contentType = "application/json",
                                         const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1");
    for (const auto& [k, v] : headers) req.set(k, v);
    if (!body.empty() || verb == http::verb::post) {
      req.set(http::field::content_type, contentType);
      req.body() = body;
      req.prepare_payload();
    }
    http::write(stream_, req);
    beast::flat_buffer buf;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    http::read(stream_, buf, parser);
    return parser.release();
  }
  http::response<http::string_body> get(const std::string& target,
                                        const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    return send(http::verb::get, target, {}, {}, headers);
  }

 private:
  net::io_context ioc_;
  beast::tcp_stream stream_;
};

std::string SessionIdOf(const std::string& page) {
  auto p = page.find("Torvan.boot({\"s\":\"");
  if (p == std::string::npos) return {};
  return page.substr(p + 18, 32);
}

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("torvan-ws-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "files" / "SRC");
    fs::create_directories(dir_ / "client");
    std::ofstream(dir_ / "files" / "SRC" / "pic.png") << "PNGDATA";
    std::ofstream(dir_ / "client" / "torvan.js") << "var Torvan={};";
    std::ofstream(dir_ / "jquery.js") << "/*jq*/";
    std::ofstream(dir_ / "secret.txt") << "secret";
    cfg_.bindAddress = "127.0.0.1";
    cfg_.port = 0;
    cfg_.root = dir_.string();
    cfg_.clientDir = (dir_ / "client").string();
    cfg_.jqueryFile = (dir_ / "jquery.js").string();
    cfg_.maxSessions = 3;
    cfg_.workerThreads = 2;
    hooks_.mainShown = [this](WebSession& s) {
      Window& w = s.mainWindow();
      auto& ed = w.create<TUniEdit>();
      ed.setName("ed");
      auto& lbl = w.create<TUniLabel>();
      lbl.setName("lbl");
      auto& btn = w.create<TUniButton>();
      btn.setName("btn");
      btn.on("click", [&ed, &lbl](EventArgs&) { lbl.setCaption("Hello " + ed.text()); });
      auto& bye = w.create<TUniButton>();
      bye.setName("bye");
      bye.on("click", [](EventArgs& e) { e.session.terminate("done"); });
      auto& dl = w.create<TUniButton>();
      dl.setName("dl");
      dl.on("click", [](EventArgs& e) { e.session.sendBytes("payload", "数据.txt"); });
      auto& up = w.create<TUniFileUpload>();
      up.setName("up");
      up.setMaxSize(10);
      up.onCompleted = [this](WebSession&, const std::string& path, const std::string& name) {
        std::ifstream in(path, std::ios::binary);
        uploaded_ = name + ":" + std::string(std::istreambuf_iterator<char>(in), {});
      };
      w.onAjax = [](EventArgs& e) { e.session.addJavaScript("got('" + e.name + "');"); };
    };
    hooks_.httpCommand = [](const HttpRequestInfo& r) -> std::optional<std::string> {
      if (r.path == "/Version") return "1.010";
      if (r.path == "/Echo") return r.params.value("a") + "|" + r.body;
      return std::nullopt;
    };
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(dir_);
  }
  WebServer& start() {
    server_ = std::make_unique<WebServer>(cfg_, hooks_);
    server_->start();
    return *server_;
  }
  std::string clientIdOf(const std::string& page, const std::string& name) {
    auto p = page.find("\"name\":\"" + name + "\"");
    auto id = page.rfind("\"id\":\"", p);
    return page.substr(id + 6, page.find('"', id + 6) - id - 6);
  }

  fs::path dir_;
  ServerConfig cfg_;
  Hooks hooks_;
  std::unique_ptr<WebServer> server_;
  std::string uploaded_;
};

TEST_F(WebServerTest, BootEventAndReplyOverOneKeepAliveConnection) {
  auto& srv = start();
  Client c(srv.port());
  auto boot = c.get("/app?HYDWID=demo&PageName=4E2D");
  ASSERT_EQ(boot.result(), http::status::ok);
  EXPECT_EQ(boot[http::field::content_type], "text/html; charset=utf-8");
  const std::string page = boot.body();
  const std::string sid = SessionIdOf(page);
  ASSERT_EQ(sid.size(), 32u);
  auto s = srv.sessions().find(sid);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->urlParams().value("PageName"), "4E2D");
  EXPECT_EQ(s->remoteAddress(), "127.0.0.1");
  const std::string ed = clientIdOf(page, "ed"), btn = clientIdOf(page, "btn"),
                    lbl = clientIdOf(page, "lbl");
  json ev = {{"s", sid}, {"w", "w0"}, {"c", btn}, {"e", "click"}, {"p", json::array()},
             {"v", {{ed, {{"text", "Ann"}}}}}};
  auto r = c.send(http::verb::post, "/x/event", ev.dump());
  ASSERT_EQ(r.result(), http::status::ok);
  json ops = json::parse(r.body())["ops"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0], (json{{"op", "set"}, {"id", lbl}, {"p", {{"caption", "Hello Ann"}}}}));
  // A named event to the window's handler, on the same connection.
  json aj = {{"s", sid}, {"w", "w0"}, {"c", nullptr}, {"e", "MyEvent"}, {"p", {"a=1"}}};
  ops = json::parse(c.send(http::verb::post, "/x/event", aj.dump()).body())["ops"];
  EXPECT_EQ(ops[0]["code"], "got('MyEvent');");
}

TEST_F(WebServerTest, UnknownEndedAndMalformedEvents) {
  auto& srv = start();
  Client c(srv.port());
  auto r = c.send(http::verb::post, "/x/event", R"({"s":"nope","e":"click"})");
  EXPECT_EQ(r.result(), http::status::not_found);
  EXPECT_EQ(json::parse(r.body())["ops"][0]["op"], "end");
  EXPECT_NE(r.body().find("系统连接中断或者超时..."), std::string::npos);
  EXPECT_EQ(c.send(http::verb::post, "/x/event", "{not json").result(), http::status::bad_request);

  const std::string page = c.get("/").body();
  const std::string sid = SessionIdOf(page);
  json bye = {{"s", sid}, {"w", "w0"}, {"c", clientIdOf(page, "bye")}, {"e", "click"}};
  json ops = json::parse(c.send(http::verb::post, "/x/event", bye.dump()).body())["ops"];
  ASSERT_EQ(ops.back()["op"], "end");
  r = c.send(http::verb::post, "/x/event", bye.dump());
  EXPECT_EQ(r.result(), http::status::gone);
}

TEST_F(WebServerTest, SessionLimitShowsAClearPage) {
  auto& srv = start();
  Client c(srv.port());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.get("/").result(), http::status::ok);
  auto r = c.get("/");
  EXPECT_EQ(r.result(), http::status::service_unavailable);
  EXPECT_NE(r.body().find("maximum number of sessions"), std::string::npos);
}

TEST_F(WebServerTest, CommandHookSeesRequestsFirst) {
  auto& srv = start();
  Client c(srv.port());
  auto r = c.get("/Version?x=1");
  EXPECT_EQ(r.body(), "1.010");
  EXPECT_EQ(r[http::field::content_type], "text/plain; charset=utf-8");
  r = c.send(http::verb::post, "/Echo?a=q", "BODY", "application/octet-stream");
  EXPECT_EQ(r.body(), "q|BODY");
  EXPECT_EQ(srv.sessions().count(), 0u);
}

TEST_F(WebServerTest, StaticFilesAreSafeTypedAndCached) {
  auto& srv = start();
  Client c(srv.port());
  auto r = c.get("/files/SRC/pic.png");
  ASSERT_EQ(r.result(), http::status::ok);
  EXPECT_EQ(r.body(), "PNGDATA");
  EXPECT_EQ(r[http::field::content_type], "image/png");
  EXPECT_EQ(r[http::field::cache_control], "public, max-age=3600");
  const std::string etag(r[http::field::etag]);
  ASSERT_FALSE(etag.empty());
  EXPECT_EQ(c.get("/files/SRC/pic.png", {{"If-None-Match", etag}}).result(), http::status::not_modified);
  for (const char* bad : {"/files/../secret.txt", "/files/%2e%2e/secret.txt", "/files/SRC/..%2f..%2fsecret.txt",
                          "/files/SRC/missing.png", "/x/client/../../secret.txt"})
    EXPECT_EQ(c.get(bad).result(), http::status::not_found) << bad;
  r = c.get("/x/client/torvan.js");
  EXPECT_EQ(r.body(), "var Torvan={};");
  EXPECT_EQ(r[http::field::content_type], "text/javascript; charset=utf-8");
  EXPECT_EQ(c.get("/x/jquery.js").body(), "/*jq*/");
}

TEST_F(WebServerTest, DownloadsAreOneTimeWithTheirName) {
  auto& srv = start();
  Client c(srv.port());
  const std::string page = c.get("/").body();
  json ev = {{"s", SessionIdOf(page)}, {"w", "w0"}, {"c", clientIdOf(page, "dl")}, {"e", "click"}};
  json ops = json::parse(c.send(http::verb::post, "/x/event", ev.dump()).body())["ops"];
  ASSERT_EQ(ops[0]["op"], "download");
  const std::string url = ops[0]["url"];
  auto r = c.get(url);
  ASSERT_EQ(r.result(), http::status::ok);
  EXPECT_EQ(r.body(), "payload");
  EXPECT_NE(std::string(r[http::field::content_disposition]).find("filename*=UTF-8''%E6%95%B0%E6%8D%AE.txt"),
            std::string::npos);
  EXPECT_EQ(c.get(url).result(), http::status::not_found);
}

TEST_F(WebServerTest, UploadsDeliverTheFileOrRefuseOverTheLimit) {
  auto& srv = start();
  Client c(srv.port());
  const std::string page = c.get("/").body();
  const std::string sid = SessionIdOf(page), up = clientIdOf(page, "up");
  auto body = [](const std::string& content) {
    return "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a b.txt\"\r\n"
           "Content-Type: text/plain\r\n\r\n" + content + "\r\n--B--\r\n";
  };
  auto r = c.send(http::verb::post, "/x/upload?s=" + sid + "&c=" + up, body("small"),
                  "multipart/form-data; boundary=B");
  ASSERT_EQ(r.result(), http::status::ok);
  EXPECT_EQ(json::parse(r.body())["ops"].size(), 0u);
  EXPECT_EQ(uploaded_, "a b.txt:small");
  uploaded_.clear();
  r = c.send(http::verb::post, "/x/upload?s=" + sid + "&c=" + up, body("far too large"),
             "multipart/form-data; boundary=B");
  json ops = json::parse(r.body())["ops"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]["op"], "alert");
  EXPECT_EQ(uploaded_, "");
}

TEST_F(WebServerTest, LimitsOnHeadersAndBodies) {
  cfg_.bodyLimit = 1000;
  cfg_.headerLimit = 2000;
  auto& srv = start();
  {
    Client c(srv.port());
    EXPECT_EQ(c.send(http::verb::post, "/x/event", std::string(5000, 'x')).result(),
              http::status::payload_too_large);
  }
  {
    Client c(srv.port());
    EXPECT_EQ(c.get("/", {{"X-Big", std::string(5000, 'y')}}).result(),
              http::status::request_header_fields_too_large);
  }
}

}  // namespace
}  // namespace torvan::webui

namespace torvan::webui {
namespace {

TEST_F(WebServerTest, ALateRequestAfterTheTimeOutEndsTheSession) {
  cfg_.sessionTimeoutMs = 50;
  cfg_.sweepInterval = std::chrono::hours(1);  // only the request itself can notice
  int asked = 0;
  hooks_.sessionTimeout = [&](WebSession&) -> std::int64_t { return ++asked == 1 ? 30 : 0; };
  auto& srv = start();
  Client c(srv.port());
  const std::string page = c.get("/").body();
  json ev = {{"s", SessionIdOf(page)}, {"w", "w0"}, {"c", nullptr}, {"e", "_ping"}};
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(c.send(http::verb::post, "/x/event", ev.dump()).result(), http::status::ok);  // extended
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  auto r = c.send(http::verb::post, "/x/event", ev.dump());
  EXPECT_EQ(r.result(), http::status::gone);
  EXPECT_EQ(json::parse(r.body())["ops"][0]["op"], "end");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(srv.sessions().count(), 0u);
}

}  // namespace
}  // namespace torvan::webui

namespace torvan::webui {
namespace {

// The same request, written in pieces of every size, gives the same answer.
TEST_F(WebServerTest, RequestsSplitAtAnyChunkSizeAreRead) {
  auto& srv = start();
  Client c(srv.port());
  const std::string page = c.get("/").body();
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{50}, std::size_t{4096}}) {
    const std::string text = "x" + std::to_string(chunk);  // a new value each time, so a change
    json ev = {{"s", SessionIdOf(page)}, {"w", "w0"}, {"c", clientIdOf(page, "btn")}, {"e", "click"},
               {"v", {{clientIdOf(page, "ed"), {{"text", text}}}}}};
    const std::string body = ev.dump();
    const std::string raw = "POST /x/event HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    net::io_context ioc;
    tcp::socket sock(ioc);
    sock.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), srv.port()));
    sock.set_option(tcp::no_delay(true));
    for (std::size_t pos = 0; pos < raw.size(); pos += chunk)
      net::write(sock, net::buffer(raw.data() + pos, std::min(chunk, raw.size() - pos)));
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(sock, buf, res);
    ASSERT_EQ(res.result(), http::status::ok) << chunk;
    json ops = json::parse(res.body())["ops"];
    ASSERT_EQ(ops.size(), 1u) << chunk << " " << res.body();
    EXPECT_EQ(ops[0]["p"]["caption"], "Hello " + text);
  }
}

}  // namespace
}  // namespace torvan::webui
