#pragma once
// A TCP socket whose blocking operations each carry a time-out. Each socket runs its own small
// I/O context, so one thread can drive it without sharing an event loop; the data client uses it
// per session and the data server per connection.

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace torvan::data {

class NetError : public std::runtime_error {
 public:
  enum class Kind { Connect, Timeout, Closed, Io };
  NetError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class TimedSocket {
 public:
  using Duration = std::chrono::milliseconds;

  TimedSocket();
  ~TimedSocket();
  TimedSocket(const TimedSocket&) = delete;
  TimedSocket& operator=(const TimedSocket&) = delete;

  // Takes over an already connected native socket (an accepted connection).
  void adopt(int nativeSocket);
  void connect(const std::string& host, const std::string& port, Duration timeout);
  void writeAll(std::string_view data, Duration timeout);
  // Reads what is available (at least one byte); returns 0 when the peer closed the stream.
  std::size_t readSome(char* buffer, std::size_t size, Duration timeout);
  // True when the peer has closed its side or the socket failed; never blocks. Used before reusing
  // an idle connection so that a call is never sent on a dead one.
  bool peerGone();
  bool isOpen() const;
  void close();
  // The native handle, for a shutdown from another thread when a server stops.
  int nativeHandle();
  std::string remoteAddress() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace torvan::data
