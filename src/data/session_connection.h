#pragma once
// A session's way to its data server (the session module's SQLConnection1): the transport
// parameters that start-up sets, the session's time-outs, and a share in the pool of that
// server's connections. It holds no socket, thread or buffer of its own.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "data/connection_pool.h"
#include "data/remote_connection.h"
#include "data/wire.h"
#include "util/text_list.h"

namespace torvan::data {

class SessionConnection {
 public:
  // Transport parameters ("CommunicationProtocol", "HostName", "Port"); names ignore letter case.
  // Changing them leaves the pool of the former address.
  void clearParams();
  void setParam(std::string_view name, std::string_view value);
  std::string param(std::string_view name) const { return params_.value(name); }

  void setTimeouts(RemoteTimeouts t) { timeouts_ = t; }
  const RemoteTimeouts& timeouts() const { return timeouts_; }
  void setMaxFrame(std::size_t bytes) { maxFrame_ = bytes; }

  // Joins the pool of the server the parameters name and proves that it answers (an idle pooled
  // connection does; otherwise a new one is opened and kept in the pool). Raises RemoteError of
  // kind Connect, and leaves the session outside the pool then.
  void open();
  // Leaves the pool; its connections stay open for the other sessions.
  void close() { pool_.reset(); }
  // The session holds its share of a pool: after open() or a call, until close().
  bool connected() const { return pool_ != nullptr; }
  // The pool the session uses now, if any (for diagnostics and tests).
  const ConnectionPool* pool() const { return pool_.get(); }

  // Calls a method by its full name on a connection borrowed for the call, joining the pool when
  // needed. Raises RemoteError.
  wire::Value call(std::string_view method, std::span<const wire::Value> params);

 private:
  util::TextList params_;
  RemoteTimeouts timeouts_ = DefaultRemoteTimeouts();
  std::size_t maxFrame_ = wire::kDefaultMaxFrame;
  std::shared_ptr<ConnectionPool> pool_;

  ConnectionPool& join();
};

}  // namespace torvan::data
