#pragma once
// Client of the application directory service: HTTP GET of "/HYDWID?Function=..." with the reply
// body read as UTF-8 text.

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvan::data {

class DirectoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DirectoryClient {
 public:
  // baseUrl: scheme, host and port, e.g. "http://127.0.0.1:9000" (a trailing "/" is dropped).
  explicit DirectoryClient(std::string baseUrl,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

  // GET baseUrl + "/HYDWID?" + query. Raises DirectoryError when the service cannot be reached,
  // times out or answers with an HTTP status other than 2xx.
  std::string request(std::string_view query) const;

  const std::string& baseUrl() const { return baseUrl_; }

 private:
  std::string baseUrl_;
  std::chrono::milliseconds timeout_;
};

// Builds "Function=" + name followed by "&key=value" for every pair, values URL-encoded (so a
// value cannot end or reshape the query; plain identifiers and hex texts stand as they are).
std::string DirectoryQuery(std::string_view function,
                           const std::vector<std::pair<std::string, std::string>>& params);

// The request kinds of get_app_all_info.
inline constexpr std::string_view kMobileLoginRequest = "VYX_WEBAPP_MOBILE_LOGIN";
inline constexpr std::string_view kCopySystemRequest = "VYX_WEBAPP_MOBILE_COPYVYXSYSTEM";

std::string AppAllInfoQuery(std::string_view hydwid, std::string_view requestKind);
std::string AppConnInfoQuery(std::string_view hydwid, std::string_view password);

}  // namespace torvan::data
