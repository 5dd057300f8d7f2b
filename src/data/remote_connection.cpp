/*
 * Carries remote calls over one socket: the call is encoded as a frame, written whole, and the
 * reply is read in chunks until a frame is complete. call() opens the socket when needed and lets
 * one request be outstanding at a time, matching the reply by its id. Socket and protocol failures
 * are turned into RemoteError here, and they close the socket so that the next call starts on a
 * fresh stream. Process-wide time-outs sit behind a mutex and are copied into each connection when
 * it is constructed.
 */
#include "data/remote_connection.h"

#include <mutex>

#include "util/text.h"

namespace torvan::data {

namespace {
std::mutex gDefaultsMutex;
RemoteTimeouts gDefaults;

std::chrono::milliseconds Setting(const util::TextList& settings, std::string_view key,
                                  std::chrono::milliseconds fallback) {
  // Zero and negative numbers count as unset: "0" gives the fallback, not an instant time-out.
  const auto ms = util::TryStrToInt(settings.value(key));
  return ms && *ms > 0 ? std::chrono::milliseconds(*ms) : fallback;
}
}  // namespace

RemoteTimeouts RemoteTimeoutsFromSettings(const util::TextList& settings) {
  // Falls back to the built-in 5000 and 30000 ms, not to the process-wide defaults.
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

ServerAddress AddressFromParams(const util::TextList& params) {
  std::string protocol = params.value("CommunicationProtocol");
  if (!protocol.empty() && !util::SameText(protocol, "tcp/ip"))
    throw RemoteError(RemoteError::Kind::Connect,
                      "communication protocol '" + protocol + "' is not supported (only tcp/ip)");
  ServerAddress a{params.value("HostName"), params.value("Port")};
  if (a.host.empty()) throw RemoteError(RemoteError::Kind::Connect, "no data server host is set");
  if (a.port.empty()) a.port = "9100";
  return a;
}

void RemoteConnection::open() {
  if (socket_.isOpen()) return;
  try {
    // With endpoints set, the transport parameters are not read at all, so their protocol check
    // does not run either.
    if (!endpoints_) {
      const ServerAddress to = AddressFromParams(params_);
      socket_.connect(to.host, to.port, timeouts_.connect);
    } else {
      socket_.connect(*endpoints_, timeouts_.connect);
    }
  } catch (const NetError& e) {
    throw RemoteError(RemoteError::Kind::Connect, e.what());
  }
}

void RemoteConnection::close() { socket_.close(); }

bool RemoteConnection::usable() {
  if (!socket_.isOpen()) return false;
  if (socket_.peerGone()) {
    // Closing matters because open() returns early on an open socket and would keep the dead one.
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
    // Recomputed on every pass, so a reply that trickles in cannot stretch the limit: 12000 ms
    // into a 30000 ms call, the next read may wait 18000.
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

wire::Value RemoteConnection::call(std::string_view method, std::span<const wire::Value> params) {
  open();
  const std::uint32_t id = nextRequestId_++;
  // The unsigned counter wraps from 4294967295 to 0, which is skipped, so no call carries id 0.
  if (nextRequestId_ == 0) nextRequestId_ = 1;
  try {
    std::string frame = wire::encodeCall(id, method, params);
    // Checked before anything is written; this error passes both handlers below and leaves the
    // connection open.
    if (frame.size() - wire::kHeaderSize > maxFrame_)
      throw RemoteError(RemoteError::Kind::Protocol, "the call is larger than the frame limit of " +
                                                         std::to_string(maxFrame_) + " bytes");
    // Taken before sending, so time spent writing comes off the wait for the reply.
    auto deadline = std::chrono::steady_clock::now() + timeouts_.call;
    socket_.writeAll(frame, timeouts_.call);
    wire::Message reply = wire::decodePayload(receivePayload(deadline));
    if (auto* r = std::get_if<wire::Result>(&reply)) {
      if (r->requestId != id) throw wire::ProtocolError("reply to another request");
      return std::move(r->value);
    }
    if (auto* e = std::get_if<wire::Error>(&reply)) {
      // An error with this call's id leaves the stream in step, so the connection stays open. Any
      // other id closes it explicitly, because the handlers below do not catch RemoteError.
      if (e->requestId == id) throw RemoteError(RemoteError::Kind::Server, e->message);
      close();
      if (wire::IsBusyFrame(*e)) throw RemoteError(RemoteError::Kind::Busy, "data server: " + e->message);
      throw RemoteError(RemoteError::Kind::Protocol, "data server: " + e->message);
    }
    throw wire::ProtocolError("the data server sent a call instead of a reply");
  } catch (const NetError& e) {
    // A late reply could still arrive on this socket, and the next call would read it as its own.
    close();
    throw RemoteError(RemoteError::Kind::Transport, std::string(method) + ": " + e.what(), e.nothingSent());
  } catch (const wire::ProtocolError& e) {
    close();
    throw RemoteError(RemoteError::Kind::Protocol, std::string(method) + ": " + e.what());
  }
}

}  // namespace torvan::data
