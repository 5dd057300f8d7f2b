#pragma once
// The physical floor of one remote call on this machine: a bare loopback ping-pong between two
// threads with blocking sockets, carrying as many bytes each way as a record read does.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace torvan::bench {

inline int LoopbackSocket() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  return a;
}

inline int ConnectLoopback(int port) {
  int fd = LoopbackSocket();
  sockaddr_in a = LoopbackAddress(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect failed");
  return fd;
}

// Reads exactly n bytes; false when the peer closed.
inline bool ReadExactly(int fd, char* p, std::size_t n) {
  while (n) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

inline void WriteAll(int fd, const char* p, std::size_t n) {
  while (n) {
    ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) throw std::runtime_error("send failed");
    p += r;
    n -= static_cast<std::size_t>(r);
  }
}

// Round trips per second: `request` bytes out, `reply` bytes back, one after the other.
inline double PingPongRate(double seconds, std::size_t request, std::size_t reply) {
  int listener = LoopbackSocket();
  sockaddr_in a = LoopbackAddress(0);
  socklen_t len = sizeof a;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("cannot listen on loopback");
  std::thread echo([&] {
    int fd = ::accept(listener, nullptr, nullptr);
    std::string in(request, '\0'), out(reply, 'r');
    while (ReadExactly(fd, in.data(), in.size())) WriteAll(fd, out.data(), out.size());
    ::close(fd);
  });
  int fd = ConnectLoopback(ntohs(a.sin_port));
  std::string out(request, 'q'), in(reply, '\0');
  using Clock = std::chrono::steady_clock;
  long n = 0;
  auto start = Clock::now();
  auto until = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    for (int k = 0; k < 50; ++k, ++n) {
      WriteAll(fd, out.data(), out.size());
      ReadExactly(fd, in.data(), in.size());
    }
  }
  double rate = n / std::chrono::duration<double>(Clock::now() - start).count();
  ::close(fd);
  echo.join();
  ::close(listener);
  return rate;
}

}  // namespace torvan::bench
