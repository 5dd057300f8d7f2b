/*
 * Drives the server over real connections and checks what a browser would get back: pages, event
 * replies, files, downloads and uploads. Most tests open a page first, which creates a session,
 * and take the session and control ids from its text to address later requests. The reply's list
 * of operations shows what a handler did, while the fixture's upload record, the temp file count
 * and the session count show effects on the server's side. Limits, time-outs and filters are set
 * before start(), as the server is built from them there.
 */
#include "webui/web_server.h"

#include <gtest/gtest.h>

#include "unit/webui/web_server_fixture.h"

namespace torvan::webui {
namespace {

using namespace testing;

TEST_F(WebServerTest, BootEventAndReplyOverOneKeepAliveConnection) {
  auto& srv = start();
  Client c(srv.port());
  auto boot = c.get("/app?HYDWID=demo&PageName=4E2D");
  ASSERT_EQ(boot.result(), http::status::ok);
  EXPECT_EQ(boot[http::field::content_type], "text/html; charset=utf-8");
  const std::string page = boot.body();
  const std::string sid = SessionIdOf(page);
  ASSERT_EQ(sid.size(), 32u);
  // The id in the page must lead to a live session that kept the query parameters of the first
  // request.
  auto s = srv.sessions().find(sid);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->urlParams().value("PageName"), "4E2D");
  EXPECT_EQ(s->remoteAddress(), "127.0.0.1");
  const std::string ed = clientIdOf(page, "ed"), btn = clientIdOf(page, "btn"),
                    lbl = clientIdOf(page, "lbl");
  // The "v" part brings the values typed in the browser. They have to be applied before the click
  // runs, as the handler builds its greeting from the edit's text.
  json ev = {{"s", sid}, {"w", "w0"}, {"c", btn}, {"e", "click"}, {"p", json::array()},
             {"v", {{ed, {{"text", "Ann"}}}}}};
  auto r = c.send(http::verb::post, "/x/event", ev.dump());
  ASSERT_EQ(r.result(), http::status::ok);
  json ops = json::parse(r.body())["ops"];
  // Only the label's change comes back; the text the client itself sent is not echoed.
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
  // Three failures have three answers: an unknown session gives 404, a body that is not JSON 400,
  // and a session that has already ended 410. The unknown session still gets an operation list, so
  // the page can show the message.
  auto r = c.send(http::verb::post, "/x/event", R"({"s":"nope","e":"click"})");
  EXPECT_EQ(r.result(), http::status::not_found);
  EXPECT_EQ(json::parse(r.body())["ops"][0]["op"], "end");
  EXPECT_NE(r.body().find("系统连接中断或者超时..."), std::string::npos);
  // The fixture leaves this setting alone, so the default of a fresh configuration is what the
  // server must send.
  EXPECT_EQ(json::parse(r.body())["ops"][0]["cause"], ServerConfig{}.invalidSessionCause);
  EXPECT_EQ(c.send(http::verb::post, "/x/event", "{not json").result(), http::status::bad_request);

  // The same connection still serves a page after the two failed requests.
  const std::string page = c.get("/").body();
  const std::string sid = SessionIdOf(page);
  json bye = {{"s", sid}, {"w", "w0"}, {"c", clientIdOf(page, "bye")}, {"e", "click"}};
  json ops = json::parse(c.send(http::verb::post, "/x/event", bye.dump()).body())["ops"];
  // The end operation is checked at the back of the list, since other operations may come before
  // it.
  ASSERT_EQ(ops.back()["op"], "end");
  // The server still knows the id as one that has ended, which is why this is not the 404 of an
  // unknown session.
  r = c.send(http::verb::post, "/x/event", bye.dump());
  EXPECT_EQ(r.result(), http::status::gone);
}

TEST_F(WebServerTest, SessionLimitShowsAClearPage) {
  auto& srv = start();
  Client c(srv.port());
  // Sharing a connection does not mean sharing a session: each plain page request opens a new one,
  // so three use up the limit and the fourth is refused.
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
  // The hook answered both requests before a session was made for them.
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
  // Sending the tag back unchanged saves the transfer: the answer is 304 instead of the file.
  EXPECT_EQ(c.get("/files/SRC/pic.png", {{"If-None-Match", etag}}).result(), http::status::not_modified);
  // The /files paths to secret.txt try plain dots, encoded dots and encoded slashes. That file
  // does exist in the root, so a 404 there means the path was refused, while missing.png covers a
  // file that is simply absent.
  for (const char* bad : {"/files/../secret.txt", "/files/%2e%2e/secret.txt", "/files/SRC/..%2f..%2fsecret.txt",
                          "/files/SRC/missing.png", "/x/client/../../secret.txt"})
    EXPECT_EQ(c.get(bad).result(), http::status::not_found) << bad;
  r = c.get("/x/client/torvan.js");
  EXPECT_EQ(r.body(), "var Torvan={};");
  EXPECT_EQ(r[http::field::content_type], "text/javascript; charset=utf-8");
  EXPECT_EQ(c.get("/x/jquery.js").body(), "/*jq*/");
  // The browser's own icon request finds the client's icon.
  r = c.get("/favicon.ico");
  ASSERT_EQ(r.result(), http::status::ok);
  EXPECT_EQ(r[http::field::content_type], "image/svg+xml");
  EXPECT_EQ(r.body(), "<svg/>");
}

TEST_F(WebServerTest, DownloadsAreOneTimeWithTheirName) {
  auto& srv = start();
  Client c(srv.port());
  const std::string page = c.get("/").body();
  json ev = {{"s", SessionIdOf(page)}, {"w", "w0"}, {"c", clientIdOf(page, "dl")}, {"e", "click"}};
  json ops = json::parse(c.send(http::verb::post, "/x/event", ev.dump()).body())["ops"];
  // The click does not return the bytes; it returns an address from which the browser fetches them
  // in a second request.
  ASSERT_EQ(ops[0]["op"], "download");
  const std::string url = ops[0]["url"];
  auto r = c.get(url);
  ASSERT_EQ(r.result(), http::status::ok);
  EXPECT_EQ(r.body(), "payload");
  // The name is sent as percent-encoded UTF-8: the first character becomes %E6%95%B0, the second
  // %E6%8D%AE, and ".txt" stays as it is.
  EXPECT_NE(std::string(r[http::field::content_disposition]).find("filename*=UTF-8''%E6%95%B0%E6%8D%AE.txt"),
            std::string::npos);
  // The first fetch used up the address.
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
  // Session and control stand in the query because the body is multipart form data and not a JSON
  // event.
  auto r = c.send(http::verb::post, "/x/upload?s=" + sid + "&c=" + up, body("small"),
                  "multipart/form-data; boundary=B");
  ASSERT_EQ(r.result(), http::status::ok);
  // The completion handler changes no control, so a successful upload has nothing to send.
  EXPECT_EQ(json::parse(r.body())["ops"].size(), 0u);
  EXPECT_EQ(uploaded_, "a b.txt:small");
  // Cleared so that the last check proves the handler was not called again, and does not see the
  // first result.
  uploaded_.clear();
  // 13 bytes against a limit of 10: the user gets an alert through the usual operation list.
  r = c.send(http::verb::post, "/x/upload?s=" + sid + "&c=" + up, body("far too large"),
             "multipart/form-data; boundary=B");
  json ops = json::parse(r.body())["ops"];
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]["op"], "alert");
  EXPECT_EQ(uploaded_, "");
}

// An upload whose connection ends before its body does reaches no handler and leaves no file.
TEST_F(WebServerTest, AnUploadCutOffMidwayStoresNothing) {
  auto& srv = start();
  Client c(srv.port());
  const std::string page = c.get("/").body();
  const std::string target = "/x/upload?s=" + SessionIdOf(page) + "&c=" + clientIdOf(page, "up");
  const std::string whole = UploadBody(std::string(4000, 'x'));
  {
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), srv.port()));
    // The header promises the full length but only half the bytes follow, so the server is still
    // waiting for the rest when the connection closes.
    net::write(stream, net::buffer("POST " + target + " HTTP/1.1\r\nHost: h\r\n"
                                   "Content-Type: multipart/form-data; boundary=B\r\n"
                                   "Content-Length: " + std::to_string(whole.size()) + "\r\n\r\n" +
                                   whole.substr(0, whole.size() / 2)));
    stream.socket().shutdown(tcp::socket::shutdown_both);
  }
  // A whole upload afterwards is the only one that arrives.
  auto r = c.send(http::verb::post, target, UploadBody("small"), "multipart/form-data; boundary=B");
  ASSERT_EQ(r.result(), http::status::ok);
  EXPECT_EQ(uploaded_, "a b.txt:small");
  // The finished upload keeps its file while its session lives; a leftover from the broken one
  // would make this 2.
  EXPECT_EQ(tempFileCount(), 1u);
}

// Both parts send 5000 characters, over the body limit of 1000 and the header limit of 2000. Each
// uses its own connection, so the second does not depend on what the first refusal did to its
// connection.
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

using namespace testing;

TEST_F(WebServerTest, ALateRequestAfterTheTimeOutEndsTheSession) {
  cfg_.sessionTimeoutMs = 50;
  cfg_.sweepInterval = std::chrono::hours(1);  // only the request itself can notice
  int asked = 0;
  // The hook decides what happens to an overdue session: a positive result gives it more time,
  // here 30 ms on the first call, and 0 lets it end on the second.
  hooks_.sessionTimeout = [&](WebSession&) -> std::int64_t { return ++asked == 1 ? 30 : 0; };
  auto& srv = start();
  Client c(srv.port());
  const std::string page = c.get("/").body();
  json ev = {{"s", SessionIdOf(page)}, {"w", "w0"}, {"c", nullptr}, {"e", "_ping"}};
  // 80 ms is longer than the 50 ms time-out and also longer than the 30 ms extension, so both
  // pings arrive late and the hook is asked twice.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(c.send(http::verb::post, "/x/event", ev.dump()).result(), http::status::ok);  // extended
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  auto r = c.send(http::verb::post, "/x/event", ev.dump());
  EXPECT_EQ(r.result(), http::status::gone);
  EXPECT_EQ(json::parse(r.body())["ops"][0]["op"], "end");
  EXPECT_EQ(asked, 2);
  // With the sweep an hour away, the late request itself must have removed the session.
  EXPECT_EQ(srv.sessions().count(), 0u);
}

}  // namespace
}  // namespace torvan::webui

namespace torvan::webui {
namespace {

using namespace testing;

// The same request, written in pieces of every size, gives the same answer.
TEST_F(WebServerTest, RequestsSplitAtAnyChunkSizeAreRead) {
  auto& srv = start();
  Client c(srv.port());
  const std::string page = c.get("/").body();
  // One-byte pieces split header names, line ends and the body at each possible place; at 4096 the
  // whole request fits into one write.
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
    // Without this the system may hold back small writes and join them, and the server would see
    // fewer splits.
    sock.set_option(tcp::no_delay(true));
    // The last piece may be shorter: 200 bytes in pieces of 7 make 28 full ones and a rest of 4.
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

namespace torvan::webui {
namespace {

using namespace testing;

// Public files never run as the server's own pages: the browser must not guess another type, and
// documents that can hold scripts are sandboxed; 304 and HEAD answers carry the same headers.
TEST_F(WebServerTest, PublicFilesAreServedInertAndFiltered) {
  // Pairs a file name with whether its answer must carry the sandbox policy; the file's content is
  // the same for each case, so only the name can make the difference.
  struct Case {
    const char* file;
    bool sandboxed;
  };
  const Case cases[] = {{"page.html", true}, {"doc.xhtml", true}, {"pic.svg", true},
                        {"data.xml", true},  {"pic.png", false}, {"app.js", false}};
  fs::create_directories(dir_ / "files" / "private");
  for (const auto& c : cases) std::ofstream(dir_ / "files" / "SRC" / c.file) << "<x/>";
  std::ofstream(dir_ / "files" / "private" / "key.txt") << "secret";
  // The filter gets the path below the files folder without a leading slash, so "private/" is
  // compared with its first 8 characters. Returning false hides the file.
  cfg_.filesFilter = [](std::string_view relative) { return relative.substr(0, 8) != "private/"; };
  auto& srv = start();
  Client client(srv.port());
  for (const auto& c : cases) {
    const std::string url = std::string("/files/SRC/") + c.file;
    const auto get = client.get(url);
    ASSERT_EQ(get.result(), http::status::ok) << url;
    const auto head = client.send(http::verb::head, url);
    // The tag from the first answer turns this request into a 304, whose headers are checked along
    // with those of GET and HEAD.
    const auto cached = client.get(url, {{"If-None-Match", std::string(get[http::field::etag])}});
    ASSERT_EQ(cached.result(), http::status::not_modified) << url;
    for (const auto* r : {&get, &head, &cached}) {
      EXPECT_EQ(std::string((*r)["X-Content-Type-Options"]), "nosniff") << url << " " << r->result_int();
      // A header that is absent reads as an empty string, so the cases without a sandbox also
      // prove that no policy is sent.
      EXPECT_EQ(std::string((*r)["Content-Security-Policy"]), c.sandboxed ? "sandbox" : "") << url << " " << r->result_int();
    }
  }
  // Five spellings of one existing file, with %70 standing for "p". The filter compares plain
  // text, so the path must be decoded and reduced to its simple form before the filter sees it.
  for (const char* hidden : {"/files/private/key.txt", "/files/%70rivate/key.txt", "/files/SRC/../private/key.txt",
                             "/files//private/key.txt", "/files/./private/key.txt"})
    EXPECT_EQ(client.get(hidden).result(), http::status::not_found) << hidden;
  // An allowed file still arrives, so the 404 answers come from the filter and not from a folder
  // that is closed altogether.
  EXPECT_EQ(client.get("/files/SRC/pic.png").result(), http::status::ok);
}

// The request limit of an upload is the upload limit, also when the size is known from the header.
TEST_F(WebServerTest, UploadsLargerThanTheEventLimitArriveWithContentLength) {
  auto& srv = start();
  Client c(srv.port());
  const std::string page = c.get("/").body();
  // 5 MiB lies under the 8 MiB limit of the "big" control. The handler reports the stored size, so
  // the expected text is "a b.txt:5242880".
  const std::string content(5 * 1024 * 1024, 'u');
  auto r = c.send(http::verb::post, "/x/upload?s=" + SessionIdOf(page) + "&c=" + clientIdOf(page, "big"),
                  UploadBody(content), "multipart/form-data; boundary=B");
  ASSERT_EQ(r.result(), http::status::ok) << r.body();
  EXPECT_EQ(uploaded_, "a b.txt:" + std::to_string(content.size()));
}

// Nothing is stored for a target that is not an upload control of the session, and what was
// stored goes when the session ends.
TEST_F(WebServerTest, UploadedFilesLiveOnlyWithTheirSession) {
  auto& srv = start();
  Client c(srv.port());
  const std::string page = c.get("/").body();
  const std::string sid = SessionIdOf(page);
  // A control of another kind, an id that does not exist and an empty id must each be turned away.
  for (const std::string& target : {clientIdOf(page, "btn"), std::string("vx99999"), std::string("")}) {
    auto r = c.send(http::verb::post, "/x/upload?s=" + sid + "&c=" + target, UploadBody("abc"),
                    "multipart/form-data; boundary=B");
    // The status is 200 here too, so the refusal shows only in the temp directory staying empty.
    EXPECT_EQ(r.result(), http::status::ok) << target;
    EXPECT_EQ(tempFileCount(), 0u) << target;
  }
  c.send(http::verb::post, "/x/upload?s=" + sid + "&c=" + clientIdOf(page, "up"), UploadBody("small"),
         "multipart/form-data; boundary=B");
  ASSERT_EQ(uploaded_, "a b.txt:small");
  // The file outlasts its completion handler, so the application can still use it later in the
  // session.
  EXPECT_EQ(tempFileCount(), 1u);
  json ops = json::parse(c.send(http::verb::post, "/x/event", Click(page, "bye")).body())["ops"];
  ASSERT_EQ(ops.back()["op"], "end");
  // Checked right after the reply to the click that ended the session, so the file must be gone by
  // the time that reply arrives.
  EXPECT_EQ(tempFileCount(), 0u);
}

}  // namespace
}  // namespace torvan::webui
