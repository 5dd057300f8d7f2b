#pragma once
// A TCP socket whose blocking operations each carry a time-out. Connecting runs on a small I/O
// context of the socket's own; after it, sending and receiving are plain blocking system calls
// bounded by the socket's time-outs, so a call costs one send() and, while its reply is on the
// way, one recv() that sleeps until it lands (a call no other call of the process waits beside
// polls for its reply for up to 100 µs first). The data client uses it per pooled connection.
// Names are resolved synchronously (no resolver thread), once per address that many connections
// share.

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
  NetError(Kind kind, const std::string& message, bool nothingSent = false)
      : std::runtime_error(message), kind_(kind), nothingSent_(nothingSent) {}
  Kind kind() const { return kind_; }
  // A failed write that did not hand a single byte to the network.
  bool nothingSent() const { return nothingSent_; }

 private:
  Kind kind_;
  bool nothingSent_;
};

// A host and port resolved to its addresses; cheap to copy, shared by the connections made to it.
class Endpoints {
 public:
  // Resolves at once on the calling thread. Raises NetError of kind Connect.
  static Endpoints resolve(const std::string& host, const std::string& port);
  const std::string& host() const;
  const std::string& port() const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
  friend class TimedSocket;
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
  void connect(const Endpoints& to, Duration timeout);
  void connect(const std::string& host, const std::string& port, Duration timeout);
  // A failure raises NetError; nothingSent() tells whether any byte had left before it.
  void writeAll(std::string_view data, Duration timeout);
  // Reads what is available (at least one byte); returns 0 when the peer closed the stream.
  std::size_t readSome(char* buffer, std::size_t size, Duration timeout);
  // True when the peer has closed its side or the socket failed; never blocks. One system call:
  // meant for connections that rested long enough for the peer to have dropped them.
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
