#pragma once
// One UDP request and its reply: a datagram to a host and port, then at most one datagram back
// from that same peer within a time-out.

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace torvan::integration {

// Sends `data` as one datagram to host:port and waits up to `timeoutMs` for one reply from that
// peer (the socket is connected to it, so datagrams from anyone else are never read). A host that
// does not resolve, a port outside 1-65535, a failed send or a failed receive (the peer's port is
// closed, for one) is an error; no reply in time gives no value.
util::Result<std::optional<std::string>> UdpRequest(std::string_view host, int port,
                                                    std::string_view data, int timeoutMs);

}  // namespace torvan::integration
