#pragma once
// A bench-only client of the data server that sends a ready-made call frame and waits for the
// reply either by sleeping in recv() or by first polling the socket for a bounded time: the
// experiment of a short busy-poll before sleeping, measured without touching the runtime's client.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "floor.h"
#include "data/wire.h"

namespace torvan::bench {

class RawReader {
 public:
  RawReader(int port, std::chrono::microseconds spin) : fd_(ConnectLoopback(port)), spin_(spin) {}
  ~RawReader() { ::close(fd_); }
  RawReader(const RawReader&) = delete;
  RawReader& operator=(const RawReader&) = delete;

  // Sends the frame and returns the reply's payload ("" when the server closed).
  std::string call(const std::string& frame) {
    WriteAll(fd_, frame.data(), frame.size());
    for (;;) {
      if (auto p = reader_.next()) return *p;
      ssize_t n = receive();
      if (n <= 0) return {};
      reader_.feed(std::string_view(buf_, static_cast<std::size_t>(n)));
    }
  }

 private:
  ssize_t receive() {
    if (spin_.count() > 0) {
      auto until = std::chrono::steady_clock::now() + spin_;
      do {
        ssize_t n = ::recv(fd_, buf_, sizeof buf_, MSG_DONTWAIT);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
      } while (std::chrono::steady_clock::now() < until);
    }
    return ::recv(fd_, buf_, sizeof buf_, 0);
  }

  int fd_;
  std::chrono::microseconds spin_;
  data::wire::FrameReader reader_;
  char buf_[4096];
};

// CPU seconds the calling thread has used so far.
inline double ThreadCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace torvan::bench
