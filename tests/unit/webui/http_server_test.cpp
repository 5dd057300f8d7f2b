// The HTTP server against raw sockets on loopback: malformed framing, peers that stop reading,
// the descriptor limit and a port that is taken.
#include "webui/http_server.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <filesystem>
#include <thread>
#include <vector>

namespace torvan::webui {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::size_t kLargeReply = 64 * 1024 * 1024;

// "/big" answers a large reply, from a worker thread when `fromWorker`; anything else "ok".
class TestServer {
 public:
  explicit TestServer(HttpLimits limits = {}, bool fromWorker = false)
      : server_(
            [this, fromWorker](HttpRequest&& req, const std::string&, Responder respond) {
              auto answer = [respond, target = std::string(SV(req.target())), version = req.version()] {
                StringResponse res{http::status::ok, version};
                res.body() = target == "/big" ? std::string(kLargeReply, 'x') : std::string("ok");
                res.prepare_payload();
                respond(std::move(res));
              };
              if (fromWorker) net::post(workers_, answer); else answer();
            },
            std::move(limits)) {
    listened_ = server_.listen("127.0.0.1", 0);
    server_.run(1);
  }
  ~TestServer() {
    server_.stop();
    workers_.join();
  }
  std::uint16_t port() const { return server_.port(); }
  const util::Status& listened() const { return listened_; }
  HttpServer& server() { return server_; }

 private:
  net::thread_pool workers_{1};
  HttpServer server_;
  util::Status listened_;
};

// A blocking loopback socket with a small receive buffer, so that a peer that stops reading
// soon makes the server's writes wait.
int ConnectSmall(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int small = 16 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Everything the peer sends until it closes; nullopt when it is still sending at `limit`.
std::optional<std::string> ReadToEnd(int fd, milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return out;  // closed or reset
    out.append(buf, static_cast<std::size_t>(n));
  }
}

TEST(HttpServer, MalformedLengthsAnswer400) {
  TestServer srv;
  for (const char* lengths : {"Content-Length: -1\r\n", "Content-Length: 2\r\nContent-Length: 2\r\n",
                              "Content-Length: 2\r\nContent-Length: 3\r\n", "Content-Length: 2x\r\n"}) {
    const int fd = ConnectSmall(srv.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, std::string("POST /x/event HTTP/1.1\r\nHost: a\r\n") + lengths + "\r\nab"));
    const auto reply = ReadToEnd(fd, seconds(10));
    ::close(fd);
    ASSERT_TRUE(reply) << lengths;
    EXPECT_EQ(reply->substr(0, 12), "HTTP/1.1 400") << lengths << *reply;
  }
}

// A reply, written on an I/O thread or by a worker, is abandoned once the peer has taken nothing
// for the write time-out; the peer sees the connection end well before the whole reply.
TEST(HttpServer, WriteTimeOutEndsAPeerThatStopsReading) {
  for (bool fromWorker : {false, true}) {
    SCOPED_TRACE(fromWorker ? "answered by a worker" : "answered on the I/O thread");
    HttpLimits limits;
    limits.writeTimeout = seconds(1);
    TestServer srv(limits, fromWorker);
    const int fd = ConnectSmall(srv.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, "GET /big HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
    std::this_thread::sleep_for(seconds(2));
    const auto received = ReadToEnd(fd, seconds(20));
    ::close(fd);
    ASSERT_TRUE(received) << "the connection stayed open";
    EXPECT_LT(received->size(), kLargeReply);
  }
}

// Handlers run on the I/O threads; while some of them block, threads are added so that other
// requests are still answered, and the added threads leave once the blocked handlers return.
TEST(HttpServer, BlockedHandlersGetThreadsAddedBesideThem) {
  for (int blocked : {1, 3, 8}) {
    SCOPED_TRACE(std::to_string(blocked) + " blocked handlers");
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    HttpServer server(
        [&](HttpRequest&& req, const std::string&, Responder respond) {
          if (SV(req.target()) == "/block") {
            std::unique_lock lock(m);
            cv.wait_for(lock, seconds(20), [&] { return open; });
          }
          respond(HttpServer::MakeResponse(req, http::status::ok, "text/plain", "ok"));
        },
        HttpLimits{});
    ASSERT_TRUE(server.listen("127.0.0.1", 0));
    server.run(IoThreads{1, 8, milliseconds(5), milliseconds(200)});
    std::vector<int> waiting;
    for (int i = 0; i < blocked; ++i) {
      waiting.push_back(ConnectSmall(server.port()));
      ASSERT_TRUE(SendAll(waiting.back(), "GET /block HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
    }
    for (int i = 0; i < 3; ++i) {
      const int fd = ConnectSmall(server.port());
      ASSERT_TRUE(SendAll(fd, "GET /ok HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
      const auto reply = ReadToEnd(fd, seconds(5));
      ::close(fd);
      ASSERT_TRUE(reply) << "a request beside the blocked ones was not answered";
      EXPECT_EQ(reply->substr(0, 12), "HTTP/1.1 200");
    }
    EXPECT_GE(server.threads(), static_cast<std::size_t>(blocked) + 1);
    {
      std::lock_guard lock(m);
      open = true;
    }
    cv.notify_all();
    for (int fd : waiting) {
      const auto reply = ReadToEnd(fd, seconds(10));
      ::close(fd);
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->substr(0, 12), "HTTP/1.1 200");
    }
    const auto deadline = std::chrono::steady_clock::now() + seconds(10);
    while (server.threads() > 1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(server.threads(), 1u) << "the added threads stayed";
    server.stop();
  }
}

TEST(HttpServer, ATakenPortIsAnErrorWithTheAddress) {
  TestServer first;
  HttpServer second([](HttpRequest&&, const std::string&, Responder) {}, {});
  const auto st = second.listen("127.0.0.1", first.port());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error, "cannot listen on 127.0.0.1:" + std::to_string(first.port()) + ": address already in use");
  EXPECT_FALSE(second.listen("not an address", 0).ok());
}

// Runs in a child process (it fills the descriptor table): with a connection waiting and no
// descriptor left, the accept loop must wait instead of spinning, and accept once one is free.
// Returns what went wrong, or an empty text.
std::string AcceptUnderDescriptorLimit() {
  TestServer srv;
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  std::size_t open = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = open + 8;
  if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return "setrlimit failed";
  std::vector<int> fillers;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(srv.port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return "connect failed";
  auto cpu = [] {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
  };
  const double before = cpu();
  std::this_thread::sleep_for(seconds(1));
  const double used = (cpu() - before) / 1e6;
  for (int fd : fillers) ::close(fd);
  if (used > 0.3) return "the accept loop used " + std::to_string(used) + " CPU seconds in 1 s";
  if (!SendAll(client, "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")) return "send failed";
  const auto reply = ReadToEnd(client, seconds(5));
  if (!reply || reply->substr(0, 12) != "HTTP/1.1 200") return "no answer after descriptors were freed";
  return {};
}

TEST(HttpServerDeathTest, AcceptWaitsAtTheDescriptorLimit) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime needs descriptors of its own, which this test takes away.
  GTEST_SKIP() << "not meaningful under the sanitizers";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string problem = AcceptUnderDescriptorLimit();
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::fflush(stderr);
        std::_Exit(problem.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace torvan::webui
