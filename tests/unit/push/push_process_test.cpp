// The real torvan-push process with WebSocket clients on loopback.

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>

#include "support/exposition.h"
#include "support/loopback_services.h"
#include "unit/data/test_process.h"
#include "util/push_token.h"

namespace torvan::push {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Runs the server as a child process for one test. It listens on port 0, so the system picks a
// free port and tests do not collide; `port` holds the number that was really bound.
struct PushProcess {
  testing::TempDir dir;
  std::unique_ptr<testing::ChildProcess> process;
  int port = 0;
  explicit PushProcess(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{TORVAN_PUSH_BIN, "--listen", "127.0.0.1:0", "--threads", "2"};
    // The options of the test come after the fixed ones.
    argv.insert(argv.end(), extra.begin(), extra.end());
    process = std::make_unique<testing::ChildProcess>(argv);
    port = process->waitForPort();
    // A constructor cannot use the ASSERT macros, so a failed start is thrown; GoogleTest reports
    // the exception as a failure of the test.
    if (port <= 0) throw std::runtime_error("torvan-push did not start");
  }
};

// A blocking WebSocket client; every read gives up after a few seconds.
class Client {
 public:
  // Connects and completes the WebSocket handshake, so a constructed client is an accepted link
  // that has not logged in yet. A refusal throws from here. `target` is the request path, which
  // can carry a login token in its query.
  Client(int port, const std::string& target = "/") : ws_(io_) {
    tcp::resolver r(io_);
    beast::get_lowest_layer(ws_).connect(*r.resolve("127.0.0.1", std::to_string(port)).begin());
    beast::get_lowest_layer(ws_).expires_after(5s);
    ws_.handshake("127.0.0.1", target);
  }
  void send(const std::string& text) {
    beast::get_lowest_layer(ws_).expires_after(5s);
    // Text mode makes each string one text message; the protocol then requires its bytes to be
    // valid UTF-8.
    ws_.text(true);
    ws_.write(asio::buffer(text));
  }
  // The next frame, or "<closed>" when the server ended the link.
  std::string read() {
    // Each read starts with an empty buffer and takes one whole message, so messages that arrived
    // together are still returned one per call.
    beast::flat_buffer b;
    beast::error_code ec;
    beast::get_lowest_layer(ws_).expires_after(5s);
    ws_.read(b, ec);
    // A clean close and a broken connection both come back as "<closed>"; tests cannot tell them
    // apart.
    if (ec) return ec == beast::error::timeout ? "<timeout>" : "<closed>";
    return beast::buffers_to_string(b.data());
  }
  // Returns the next frame on the link, which is the answer to the login only if no earlier frame
  // is still unread.
  std::string login(const std::string& name) {
    send("MyWebSocket_Login<p>" + name + "<p>Single");
    return read();
  }

 private:
  // Declared before the stream, which is built on it and must be destroyed first.
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
};

// Follows one message through the server: the sender names only the receiver, and the server puts
// the sender's login name in front of what it delivers. The sender gets its own answer for every
// send.
TEST(PushServer, RoutesMessagesBetweenNamedLinks) {
  PushProcess p;
  Client alice(p.port), bob(p.port);
  EXPECT_EQ(alice.login("alice"), "Sys_Login_OK");
  EXPECT_EQ(bob.login("bob"), "Sys_Login_OK");
  alice.send("Single<p>bob<p>Chat<c>你好");
  EXPECT_EQ(alice.read(), "Sys_Send_OK");
  EXPECT_EQ(bob.read(), "alice<p>Chat<c>你好");
  alice.send("Single<p>nobody<p>Chat<c>x");
  EXPECT_EQ(alice.read(), "Sys_Send_NoName");
  alice.send("Heart_Message");  // no answer: the next frame is the answer to what follows
  alice.send("not a frame");
  EXPECT_EQ(alice.read(), "Sys_Send_Fail");
  // The simple send: one-shot messages to a name, without logging in.
  Client once(p.port);
  // This link has no login name, so the receiver sees the tag "none" where a sender's name would
  // stand.
  once.send("MyWebSocket_SimpleSend<p>bob<p>noneopen<c>one");
  EXPECT_EQ(once.read(), "Sys_Send_OK");
  once.send("MyWebSocket_SimpleSend<p>nobody<p>nonesend<c>two");
  EXPECT_EQ(once.read(), "Sys_Send_NoName");
  EXPECT_EQ(bob.read(), "none<p>SimpleSend<c>one");
  // A link that has not logged in cannot send under a name.
  once.send("Single<p>bob<p>Chat<c>x");
  EXPECT_EQ(once.read(), "Sys_Send_Fail");
}

// The newest login wins. The first link is told the reason in a frame before it is closed, and
// later messages for the name go to the second link.
TEST(PushServer, ASecondLoginOfANameClosesTheFirstLink) {
  PushProcess p;
  Client first(p.port), second(p.port), alice(p.port);
  ASSERT_EQ(first.login("bob"), "Sys_Login_OK");
  ASSERT_EQ(second.login("bob"), "Sys_Login_OK");
  EXPECT_EQ(first.read(), "Sys_Close_Connect");
  EXPECT_EQ(first.read(), "<closed>");
  ASSERT_EQ(alice.login("alice"), "Sys_Login_OK");
  // Each bad name gets a link of its own, so one refusal cannot influence the next.
  for (const char* bad : {"", "a\tb", "a<c>b"}) EXPECT_EQ(Client(p.port).login(bad), "Sys_Login_Fail") << bad;
  alice.send("Single<p>bob<p>C<c>to the second");
  EXPECT_EQ(alice.read(), "Sys_Send_OK");
  EXPECT_EQ(second.read(), "alice<p>C<c>to the second");
}

// With the cap at one name, the second user is told to wait and then disconnected, while the user
// already in may log in again.
TEST(PushServer, LoginsBeyondTheNameCapWait) {
  PushProcess p({"--max-users", "1"});
  Client one(p.port), two(p.port);
  ASSERT_EQ(one.login("one"), "Sys_Login_OK");
  EXPECT_EQ(two.login("two"), "Sys_WaitFor_Connect");
  EXPECT_EQ(two.read(), "<closed>");
  EXPECT_EQ(one.login("one"), "Sys_Login_OK");  // the same name again is no new user
}

// Links count from the handshake on, logged in or not: `a` and `b` fill the cap of 2 without a
// login, so the third constructor throws. The login of `b` shows that the refusal left the
// existing links working.
TEST(PushServer, LinksBeyondTheConnectionCapAreRefused) {
  PushProcess p({"--max-connections", "2"});
  Client a(p.port), b(p.port);
  EXPECT_THROW(Client(p.port), boost::system::system_error);
  EXPECT_EQ(b.login("b"), "Sys_Login_OK");
}

// 2000 bytes exceed the limit of 1024. The later frame has 19 bytes of header and 900 of text, 919
// in all, and passes on the other link.
TEST(PushServer, AFrameBeyondTheLimitEndsThatLinkOnly) {
  PushProcess p({"--max-frame", "1024"});
  Client big(p.port), one(p.port);
  ASSERT_EQ(one.login("one"), "Sys_Login_OK");
  big.send(std::string(2000, 'x'));
  EXPECT_EQ(big.read(), "<closed>");
  // To itself: the message comes first, then the answer to its send.
  one.send("Single<p>one<p>C<c>" + std::string(900, 'y'));
  EXPECT_EQ(one.read(), "one<p>C<c>" + std::string(900, 'y'));
  EXPECT_EQ(one.read(), "Sys_Send_OK");
}

// The client sends nothing after its handshake, so the close comes from the server's idle limit.
TEST(PushServer, IdleLinksAreClosed) {
  PushProcess p({"--idle-timeout", "1"});
  Client quiet(p.port);
  EXPECT_EQ(quiet.read(), "<closed>");
}

// Throws malformed input at one server process, first below the WebSocket layer and then as
// complete messages, and checks at the end that the same process still accepts a login and stops
// with status 0.
TEST(PushServer, NothingAClientSendsStopsIt) {
  PushProcess p({"--max-frame", "4096"});
  // A fixed seed makes each run send the same bytes, so a failure can be repeated.
  std::mt19937 rng(7);
  asio::io_context io;
  // Raw bytes: garbage instead of a request, a plain HTTP request, a handshake followed by
  // random frame bytes.
  const std::string handshake =
      "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  // The three openings take turns, 20 rounds each, and are followed by 0 to 2999 random bytes.
  for (int round = 0; round < 60; ++round) {
    tcp::socket s(io);
    s.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(p.port)});
    std::string bytes = round % 3 == 0 ? "" : round % 3 == 1 ? "GET /x HTTP/1.1\r\nHost: x\r\n\r\n" : handshake;
    std::size_t n = rng() % 3000;
    for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(rng());
    boost::system::error_code ec;
    // The server may already have closed the connection, so write and shutdown errors go into `ec`
    // and are ignored instead of throwing.
    asio::write(s, asio::buffer(bytes), ec);
    // Ends the input, so the server sees the end of the stream and is not left waiting for the
    // rest of a frame.
    s.shutdown(tcp::socket::shutdown_send, ec);
  }
  // Frames that are no protocol text, or no valid text at all (which ends that link).
  for (std::string bad : {std::string("\0\0", 2), std::string("MyWebSocket_Login<p>\xff\xfe<p>Single"),
                          std::string(4000, '<'), std::string("<p><p><p>")}) {
    // A new link for each text, because the one before may have been ended. The run of 4000
    // characters stays below the frame limit of 4096, so its size is not what is being tested.
    Client c(p.port);
    ASSERT_EQ(c.login("c"), "Sys_Login_OK");
    c.send(bad);
    std::string answer = c.read();
    // Which of the two answers comes depends on whether the text was a valid message at all; both
    // are accepted.
    EXPECT_TRUE(answer == "Sys_Send_Fail" || answer == "<closed>") << answer;
  }
  // A fresh login after all the input proves that the server still serves.
  Client later(p.port);
  EXPECT_EQ(later.login("later"), "Sys_Login_OK");
  EXPECT_EQ(p.process->terminate(), 0);
}

// With a secret configured, a login needs a token made for that very name and not yet expired; the
// token travels in the query of the handshake request.
TEST(PushServer, WithASecretOnlyTheTokensNameLogsIn) {
  PushProcess probe;  // a free directory for the secret file
  // The file ends in a line break, but the tokens below are made without one, so the server has to
  // drop it when reading the secret.
  testing::WriteFile(probe.dir.path() / "secret", "s3cret\n");
  PushProcess p({"--secret-file", (probe.dir.path() / "secret").string()});
  std::string token = util::PushLoginToken("s3cret", "alice", std::time(nullptr) + 3600);
  Client good(p.port, "/?t=" + token);
  // The token is for alice, so bob is refused. The link stays open after the refusal, and the
  // right name succeeds on it.
  EXPECT_EQ(good.login("bob"), "Sys_Login_Fail");
  EXPECT_EQ(good.login("alice"), "Sys_Login_OK");
  Client none(p.port);
  EXPECT_EQ(none.login("alice"), "Sys_Login_Fail");
  // Expired one second ago, with name and secret both right, so expiry alone causes the refusal.
  std::string old = util::PushLoginToken("s3cret", "alice", std::time(nullptr) - 1);
  Client expired(p.port, "/?t=" + old);
  EXPECT_EQ(expired.login("alice"), "Sys_Login_Fail");
  // Anonymous simple sends still reach the name.
  none.send("MyWebSocket_SimpleSend<p>alice<p>noneopen<c>hi");
  EXPECT_EQ(none.read(), "Sys_Send_OK");
  EXPECT_EQ(good.read(), "none<p>SimpleSend<c>hi");
}

// The exit status tells the two cases apart: 1 when the address cannot be bound, 2 for a bad
// argument. The output must name the offending option.
TEST(PushServer, UsedPortAndBadArgumentsAreRefusedWithAMessage) {
  PushProcess p;
  auto used = testing::RunProgram({TORVAN_PUSH_BIN, "--listen", "127.0.0.1:" + std::to_string(p.port)});
  EXPECT_EQ(used.status, 1);
  EXPECT_NE(used.output.find("already in use"), std::string::npos) << used.output;
  auto bad = testing::RunProgram({TORVAN_PUSH_BIN, "--max-frame", "x"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("--max-frame"), std::string::npos) << bad.output;
}

// Two push servers on one Redis: names and messages cross between them as on one server.
TEST(PushServer, SeveralServersOnOneRedisRouteAsOne) {
  // Declared first, so it outlives the Redis process that was given it.
  testing::TempDir dir;
  testing::RedisProcess redis(dir);
  PushProcess one({"--redis", redis.address()}), two({"--redis", redis.address()});
  Client alice(one.port), bob(two.port);
  ASSERT_EQ(alice.login("alice"), "Sys_Login_OK");
  ASSERT_EQ(bob.login("bob"), "Sys_Login_OK");
  // One send between the servers: the answer the sender reads and, unless `receiver` is null, the
  // text that arrives at the other end.
  struct Hop {
    Client* from;
    const char* to;
    const char* answer;
    Client* receiver;
    const char* received;
  };
  const Hop hops[] = {
      {&bob, "alice", "Sys_Send_OK", &alice, "bob<p>Chat<c>hi"},
      {&alice, "bob", "Sys_Send_OK", &bob, "alice<p>Chat<c>hi"},
      {&alice, "nobody", "Sys_Send_NoName", nullptr, ""},
  };
  for (const auto& h : hops) {
    SCOPED_TRACE(h.to);
    h.from->send(std::string("Single<p>") + h.to + "<p>Chat<c>hi");
    EXPECT_EQ(h.from->read(), h.answer);
    if (h.receiver) {
      EXPECT_EQ(h.receiver->read(), h.received);
    }
  }
  // A second login of a name on the other server closes the earlier link, which held it.
  Client alice2(two.port);
  EXPECT_EQ(alice2.login("alice"), "Sys_Login_OK");
  EXPECT_EQ(alice.read(), "Sys_Close_Connect");
  bob.send("Single<p>alice<p>Chat<c>again");
  EXPECT_EQ(bob.read(), "Sys_Send_OK");
  EXPECT_EQ(alice2.read(), "bob<p>Chat<c>again");
  // A name whose server is gone is nobody's.
  Client carol(one.port);
  ASSERT_EQ(carol.login("carol"), "Sys_Login_OK");
  // Ends the first server while carol is still logged in there. The sender must get the no-name
  // answer, as for a name that was never logged in.
  one.process.reset();
  bob.send("Single<p>carol<p>Chat<c>x");
  EXPECT_EQ(bob.read(), "Sys_Send_NoName");
}

TEST(PushServer, MetricsCountSendsAndNames) {
  // The port is chosen before the start because the test itself has to connect to it later.
  const int metrics = testing::FreeLoopbackPort();
  PushProcess p({"--metrics-listen", "127.0.0.1:" + std::to_string(metrics)});
  Client alice(p.port), bob(p.port);
  ASSERT_EQ(alice.login("alice"), "Sys_Login_OK");
  ASSERT_EQ(bob.login("bob"), "Sys_Login_OK");
  alice.send("Single<p>bob<p>Chat<c>hi");
  EXPECT_EQ(alice.read(), "Sys_Send_OK");
  alice.send("Single<p>nobody<p>Chat<c>x");
  EXPECT_EQ(alice.read(), "Sys_Send_NoName");
  // Both answers have been read by now, so both sends are handled before the counters are fetched.
  // One was delivered and one found no name, and each moved only its own counter.
  auto m = testing::Scrape(metrics);
  EXPECT_EQ(m["torvan_push_users"], 2);
  EXPECT_EQ(m["torvan_push_sent_total"], 1);
  EXPECT_EQ(m["torvan_push_no_name_total"], 1);
  EXPECT_EQ(testing::HttpCall(metrics, "GET", "/healthz").status, 200u);
}

// The expiry is exclusive: a token for 2000 holds at 1999 and no longer at 2000. An empty secret
// is refused even for a token made with it.
TEST(PushTokens, CheckNameSecretAndExpiry) {
  std::string t = util::PushLoginToken("k", "alice", 2000);
  EXPECT_TRUE(util::CheckPushLoginToken("k", "alice", t, 1999));
  EXPECT_FALSE(util::CheckPushLoginToken("k", "alice", t, 2000));
  EXPECT_FALSE(util::CheckPushLoginToken("k", "bob", t, 1999));
  EXPECT_FALSE(util::CheckPushLoginToken("other", "alice", t, 1999));
  EXPECT_FALSE(util::CheckPushLoginToken("", "alice", util::PushLoginToken("", "alice", 2000), 1999));
  // Swaps the first five characters, the expiry and its dot, for a later time and keeps the rest.
  // The check fails because the rest was made for the original expiry.
  EXPECT_FALSE(util::CheckPushLoginToken("k", "alice", "3000." + t.substr(5), 1999));
  EXPECT_FALSE(util::CheckPushLoginToken("k", "alice", "garbage", 1999));
}

}  // namespace
}  // namespace torvan::push
