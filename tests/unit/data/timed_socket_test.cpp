#include "data/timed_socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace torvan::data {
namespace {

using std::chrono::milliseconds;

// A loopback listener on a free port and the peer end of one connection made to it.
class Peer {
 public:
  Peer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(a.sin_port);
  }
  ~Peer() {
    closePeer();
    ::close(listener_);
  }
  void connect(TimedSocket& s) {
    s.connect("127.0.0.1", std::to_string(port_), milliseconds(2000));
    fd_ = ::accept(listener_, nullptr, nullptr);
  }
  void send(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
  std::string receive(std::size_t n) {
    std::string out(n, '\0');
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return out;
  }
  void closePeer() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int listener_ = -1, fd_ = -1, port_ = 0;
};

TEST(TimedSocket, BytesGoBothWaysAndALargeWriteArrivesWhole) {
  Peer peer;
  TimedSocket s;
  peer.connect(s);
  const std::string big(4 * 1024 * 1024, 'x');
  std::string seen;
  std::thread reader([&] { seen = peer.receive(big.size()); });
  s.writeAll(big, milliseconds(10000));
  reader.join();
  EXPECT_EQ(seen.size(), big.size());
  peer.send("reply");
  char buf[16];
  ASSERT_EQ(s.readSome(buf, sizeof buf, milliseconds(5000)), 5u);
  EXPECT_EQ(std::string(buf, 5), "reply");
}

// A wait with a short time-out after one with a long time-out ends at the short one: the socket's
// time-out is lowered, so the late bytes are not what the short wait returns.
TEST(TimedSocket, AShorterWaitAfterALongerOneTimesOut) {
  Peer peer;
  TimedSocket s;
  peer.connect(s);
  peer.send("a");
  char buf[16];
  ASSERT_EQ(s.readSome(buf, sizeof buf, milliseconds(20000)), 1u);
  std::thread late([&] {
    std::this_thread::sleep_for(milliseconds(1500));
    peer.send("late");
  });
  try {
    s.readSome(buf, sizeof buf, milliseconds(100));
    ADD_FAILURE() << "the short wait returned data";
  } catch (const NetError& e) {
    EXPECT_EQ(e.kind(), NetError::Kind::Timeout);
  }
  late.join();
  EXPECT_TRUE(s.isOpen());
  EXPECT_EQ(s.readSome(buf, sizeof buf, milliseconds(5000)), 4u);
}

// A call that waits alone polls for its reply briefly before it sleeps; calls that wait together
// sleep at once. Either way each gets its own reply, whether it lands during the poll or well after.
TEST(TimedSocket, EveryWaitGetsItsReplyWhetherItPollsOrSleeps) {
  struct Case {
    int waiters;
    std::chrono::microseconds delay;
  };
  const Case cases[] = {{1, std::chrono::microseconds(0)}, {1, std::chrono::microseconds(50)},
                        {1, std::chrono::microseconds(20000)}, {3, std::chrono::microseconds(0)},
                        {3, std::chrono::microseconds(20000)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.waiters) + " waiting, reply after " + std::to_string(c.delay.count()) + " us");
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<std::unique_ptr<TimedSocket>> sockets;
    for (int i = 0; i < c.waiters; ++i) {
      peers.push_back(std::make_unique<Peer>());
      sockets.push_back(std::make_unique<TimedSocket>());
      peers.back()->connect(*sockets.back());
    }
    std::vector<std::string> got(static_cast<std::size_t>(c.waiters));
    std::vector<std::thread> waiting;
    for (std::size_t i = 0; i < got.size(); ++i)
      waiting.emplace_back([&, i] {
        char buf[16];
        std::size_t n = sockets[i]->readSome(buf, sizeof buf, milliseconds(5000));
        got[i].assign(buf, n);
      });
    std::this_thread::sleep_for(c.delay);
    for (std::size_t i = 0; i < got.size(); ++i) peers[i]->send("reply " + std::to_string(i));
    for (auto& t : waiting) t.join();
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], "reply " + std::to_string(i));
  }
}

TEST(TimedSocket, APeerThatClosesEndsReadsAndFailsWrites) {
  Peer peer;
  TimedSocket s;
  peer.connect(s);
  peer.closePeer();
  char buf[16];
  EXPECT_EQ(s.readSome(buf, sizeof buf, milliseconds(5000)), 0u);
  // The first write may still be taken by the kernel; the reset it draws fails a later one,
  // as an error and not as a signal that ends the process.
  bool failed = false;
  for (int i = 0; i < 50 && !failed; ++i) {
    try {
      s.writeAll("ping", milliseconds(1000));
      std::this_thread::sleep_for(milliseconds(10));
    } catch (const NetError& e) {
      failed = true;
      EXPECT_EQ(e.kind(), NetError::Kind::Io) << e.what();
    }
  }
  EXPECT_TRUE(failed);
}

TEST(TimedSocket, ACallOnAClosedSocketIsRefused) {
  TimedSocket s;
  char buf[4];
  EXPECT_THROW(s.writeAll("x", milliseconds(100)), NetError);
  EXPECT_THROW(s.readSome(buf, sizeof buf, milliseconds(100)), NetError);
}

}  // namespace
}  // namespace torvan::data
