/*
 * Sends one datagram to a resolved host and waits for a single answer. The addresses found are
 * tried in order until a socket connects, and that socket then carries both the send and the
 * receive. There are three outcomes: a failure, an empty optional when time runs out, or the reply
 * bytes, which are an empty string for a datagram without payload.
 */
#include "integration/messaging/udp_client.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

namespace torvan::integration {
namespace {

using R = util::Result<std::optional<std::string>>;

// The largest payload one UDP datagram can carry.
constexpr std::size_t kMaxDatagram = 65507;

// Closes the descriptor on every return path of the request; -1 means there is nothing to close.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

R UdpRequest(std::string_view host, int port, std::string_view data, int timeoutMs) {
  if (port < 1 || port > 65535) return R::failure("not a port number (1-65535): " + std::to_string(port));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string name(host);
  if (int e = ::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found); e != 0)
    return R::failure("cannot resolve '" + name + "': " + ::gai_strerror(e));
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(found, ::freeaddrinfo);

  Socket s;
  std::string why = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    s.fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s.fd >= 0 && ::connect(s.fd, a->ai_addr, a->ai_addrlen) == 0) break;
    // errno is read before close, which may overwrite it.
    why = std::strerror(errno);
    if (s.fd >= 0) ::close(s.fd);
    // The descriptor is already closed, so -1 keeps the destructor from closing it again and marks
    // the failure that is tested after the loop.
    s.fd = -1;
  }
  if (s.fd < 0) return R::failure("cannot reach " + name + ":" + std::to_string(port) + ": " + why);
  if (::send(s.fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size()))
    return R::failure(std::string("cannot send the datagram: ") + std::strerror(errno));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Recomputed on each pass, so an interrupting signal does not restart the full wait. The cast
    // drops fractions: 0.9 ms left counts as 0 and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::optional<std::string>();
    pollfd p{s.fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return R::failure(std::string("cannot wait for the reply: ") + std::strerror(errno));
    if (ready == 0) return std::optional<std::string>();
    std::string reply(kMaxDatagram, '\0');
    const ssize_t n = ::recv(s.fd, reply.data(), reply.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return R::failure(std::string("cannot receive the reply: ") + std::strerror(errno));
    reply.resize(static_cast<std::size_t>(n));
    return std::optional<std::string>(std::move(reply));
  }
}

}  // namespace torvan::integration
