#include "data/remote_connection.h"

#include <mutex>

#include "util/text.h"

namespace torvan::data {

namespace {
std::mutex gDefaultsMutex;
RemoteTimeouts gDefaults;

std::chrono::milliseconds Setting(const util::TextList& settings, std::string_view key,
                                  std::chrono::milliseconds fallback) {
  const auto ms = util::TryStrToInt(settings.value(key));
  return ms && *ms > 0 ? std::chrono::milliseconds(*ms) : fallback;
}
}  // namespace

RemoteTimeouts RemoteTimeoutsFromSettings(const util::TextList& settings) {
  const RemoteTimeouts defaults;
  return {Setting(settings, kDataConnectTimeoutKey, defaults.connect),
          Setting(settings, kDataCallTimeoutKey, defaults.call)};
}

void SetDefaultRemoteTimeouts(RemoteTimeouts t) {
  std::lock_guard lock(gDefaultsMutex);
  gDefaults = t;
}

RemoteTimeouts DefaultRemoteTimeouts() {
  std::lock_guard lock(gDefaultsMutex);
  return gDefaults;
}

void RemoteConnection::open() {
  if (socket_.isOpen()) return;
  std::string protocol = param("CommunicationProtocol");
  if (!protocol.empty() && !util::SameText(protocol, "tcp/ip"))
    throw RemoteError(RemoteError::Kind::Connect,
                      "communication protocol '" + protocol + "' is not supported (only tcp/ip)");
  std::string host = param("HostName");
  std::string port = param("Port");
  if (host.empty()) throw RemoteError(RemoteError::Kind::Connect, "no data server host is set");
  if (port.empty()) port = "9100";
  try {
    socket_.connect(host, port, timeouts_.connect);
  } catch (const NetError& e) {
    throw RemoteError(RemoteError::Kind::Connect, e.what());
  }
}

void RemoteConnection::close() { socket_.close(); }

bool RemoteConnection::usable() {
  if (!socket_.isOpen()) return false;
  if (socket_.peerGone()) {
    socket_.close();
    return false;
  }
  return true;
}

std::string RemoteConnection::receivePayload(std::chrono::steady_clock::time_point deadline) {
  wire::FrameReader reader(maxFrame_);
  if (chunk_.empty()) chunk_.resize(64 * 1024);
  std::string& chunk = chunk_;
  for (;;) {
    if (auto payload = reader.next()) return std::move(*payload);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw NetError(NetError::Kind::Timeout, "the data server did not answer in time");
    std::size_t n = socket_.readSome(chunk.data(), chunk.size(), left);
    if (n == 0)
      throw NetError(NetError::Kind::Closed, reader.midFrame()
                                                 ? "the data server closed the connection in the middle of a reply"
                                                 : "the data server closed the connection");
    reader.feed(std::string_view(chunk.data(), n));
  }
}

wire::Value RemoteConnection::call(std::string_view method, std::vector<wire::Value> params) {
  // An idle connection the server has dropped is replaced before anything is sent, so a call is
  // never lost to a stale socket.
  if (!usable()) open();
  wire::Call c;
  c.requestId = nextRequestId_++;
  if (nextRequestId_ == 0) nextRequestId_ = 1;
  c.method = std::string(method);
  c.params = std::move(params);
  try {
    std::string frame = wire::encode(c);
    if (frame.size() - wire::kHeaderSize > maxFrame_)
      throw RemoteError(RemoteError::Kind::Protocol, "the call is larger than the frame limit of " +
                                                         std::to_string(maxFrame_) + " bytes");
    auto deadline = std::chrono::steady_clock::now() + timeouts_.call;
    socket_.writeAll(frame, timeouts_.call);
    wire::Message reply = wire::decodePayload(receivePayload(deadline));
    if (auto* r = std::get_if<wire::Result>(&reply)) {
      if (r->requestId != c.requestId) throw wire::ProtocolError("reply to another request");
      return std::move(r->value);
    }
    if (auto* e = std::get_if<wire::Error>(&reply)) {
      if (e->requestId != c.requestId) {
        close();
        throw RemoteError(RemoteError::Kind::Protocol, "data server: " + e->message);
      }
      throw RemoteError(RemoteError::Kind::Server, e->message);
    }
    throw wire::ProtocolError("the data server sent a call instead of a reply");
  } catch (const NetError& e) {
    close();
    throw RemoteError(RemoteError::Kind::Transport, std::string(method) + ": " + e.what());
  } catch (const wire::ProtocolError& e) {
    close();
    throw RemoteError(RemoteError::Kind::Protocol, std::string(method) + ": " + e.what());
  }
}

}  // namespace torvan::data
