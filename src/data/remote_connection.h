#pragma once
// One connection to a data server: transport parameters set by name (or an address resolved
// beforehand), opened on demand, reused between calls and closed after any transport or protocol
// failure. Sessions do not own one: they borrow them from a ConnectionPool (connection_pool.h).

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/timed_socket.h"
#include "data/wire.h"
#include "util/text_list.h"

namespace torvan::data {

// Raised by remote calls; the message is the text a user sees after the caller's prefix.
class RemoteError : public std::runtime_error {
 public:
  enum class Kind {
    Connect,   // the connection could not be opened
    Transport, // it broke or timed out during a call
    Protocol,  // the peer sent something that is not the protocol
    Server,    // the server answered the call with an error
    Busy       // the server refused the connection: it has no room for another
  };
  RemoteError(Kind kind, const std::string& message, bool nothingSent = false)
      : std::runtime_error(message), kind_(kind), nothingSent_(nothingSent) {}
  Kind kind() const { return kind_; }
  // The server cannot have run the call: no connection, not a byte of it sent, or refused as busy.
  bool notRun() const { return kind_ == Kind::Connect || kind_ == Kind::Busy || nothingSent_; }

 private:
  Kind kind_;
  bool nothingSent_;
};

// Every call is bounded: a data server that stops answering costs a session at most
// connect + call, and the reply still reaches the browser before it gives up on the request.
struct RemoteTimeouts {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds call{30000};  // from sending a call to its complete reply
};

// The settings (milliseconds) that change the time-outs; absent or not positive: the defaults.
inline constexpr std::string_view kDataConnectTimeoutKey = "DataConnectTimeout";
inline constexpr std::string_view kDataCallTimeoutKey = "DataCallTimeout";
RemoteTimeouts RemoteTimeoutsFromSettings(const util::TextList& settings);

// The time-outs every new connection starts with; set once at start-up, before sessions exist.
void SetDefaultRemoteTimeouts(RemoteTimeouts t);
RemoteTimeouts DefaultRemoteTimeouts();

// The data server that the transport parameters name (port 9100 when none is given). Raises
// RemoteError of kind Connect when they name none or another protocol than TCP/IP.
struct ServerAddress {
  std::string host, port;
};
ServerAddress AddressFromParams(const util::TextList& params);

class RemoteConnection {
 public:
  RemoteConnection() = default;

  // Transport parameters ("CommunicationProtocol", "HostName", "Port"); names ignore letter case.
  void clearParams() { params_.clear(); }
  void setParam(std::string_view name, std::string_view value) { params_.setValue(name, value); }
  std::string param(std::string_view name) const { return params_.value(name); }

  // An address resolved once and shared; when set, open() connects to it without resolving.
  void setEndpoints(Endpoints to) { endpoints_ = std::move(to); }

  void setTimeouts(RemoteTimeouts t) { timeouts_ = t; }
  const RemoteTimeouts& timeouts() const { return timeouts_; }
  void setMaxFrame(std::size_t bytes) { maxFrame_ = bytes; }

  // Opens the connection (no-op when open). Raises RemoteError of kind Connect.
  void open();
  void close();
  bool connected() const { return socket_.isOpen(); }
  // Open and not closed by the peer; costs a system call, so it is asked only of a connection
  // that rested long enough for the server to drop it.
  bool usable();

  // Calls a method by its full name; opens the connection when needed. A null result is returned
  // as a null value. Raises RemoteError; after a Transport, Protocol or Busy error the connection
  // is closed, after a Server error it stays usable.
  wire::Value call(std::string_view method, std::span<const wire::Value> params);

 private:
  util::TextList params_;
  std::optional<Endpoints> endpoints_;
  RemoteTimeouts timeouts_ = DefaultRemoteTimeouts();
  std::size_t maxFrame_ = wire::kDefaultMaxFrame;
  TimedSocket socket_;
  std::uint32_t nextRequestId_ = 1;
  std::string chunk_;  // receive buffer, kept between calls

  std::string receivePayload(std::chrono::steady_clock::time_point deadline);
};

}  // namespace torvan::data
