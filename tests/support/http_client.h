#pragma once
// A blocking HTTP/1.1 client for tests: one request per connection, on loopback.

#include <string>
#include <utility>
#include <vector>

namespace torvan::testing {

struct HttpReply {
  unsigned status = 0;
  std::string body;
  std::string contentType;
  std::string contentSecurityPolicy;
  std::string contentTypeOptions;
};

HttpReply HttpCall(int port, const std::string& method, const std::string& target,
                   const std::string& body = {},
                   const std::string& contentType = "application/json",
                   const std::vector<std::pair<std::string, std::string>>& headers = {});

}  // namespace torvan::testing
