#pragma once
// One session's connection to its data server: transport parameters set by name, opened on
// demand, reused between calls and closed after any transport or protocol failure.

#include <chrono>
#include <cstdint>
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
    Server     // the server answered the call with an error
  };
  RemoteError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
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

class RemoteConnection {
 public:
  RemoteConnection() = default;

  // Transport parameters ("CommunicationProtocol", "HostName", "Port"); names ignore letter case.
  void clearParams() { params_.clear(); }
  void setParam(std::string_view name, std::string_view value) { params_.setValue(name, value); }
  std::string param(std::string_view name) const { return params_.value(name); }

  void setTimeouts(RemoteTimeouts t) { timeouts_ = t; }
  const RemoteTimeouts& timeouts() const { return timeouts_; }
  void setMaxFrame(std::size_t bytes) { maxFrame_ = bytes; }

  // Opens the connection (no-op when open). Raises RemoteError of kind Connect.
  void open();
  void close();
  bool connected() const { return socket_.isOpen(); }
  // Open and not closed by the peer since the last call.
  bool usable();

  // Calls a method by its full name; opens the connection when needed. A null result is returned
  // as a null value. Raises RemoteError; after a Transport or Protocol error the connection is
  // closed, after a Server error it stays usable.
  wire::Value call(std::string_view method, std::vector<wire::Value> params);

 private:
  util::TextList params_;
  RemoteTimeouts timeouts_ = DefaultRemoteTimeouts();
  std::size_t maxFrame_ = wire::kDefaultMaxFrame;
  TimedSocket socket_;
  std::uint32_t nextRequestId_ = 1;
  std::string chunk_;  // receive buffer, kept between calls

  std::string receivePayload(std::chrono::steady_clock::time_point deadline);
};

}  // namespace torvan::data
