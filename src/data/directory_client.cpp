/*
 * Sends one HTTP GET per request through libcurl and returns the reply as UTF-8 text. The query
 * builders produce an encoded query string, and request appends it to the base URL, collects the
 * body through a callback and turns transport failures and non-2xx statuses into DirectoryError.
 * No connection is kept between calls, as each one creates and frees its own curl handle.
 */
#include "data/directory_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "util/codec.h"
#include "util/codepage.h"

namespace torvan::data {

namespace {

void GlobalInit() {
  // The global set-up must precede the first handle; call_once also makes threads arriving
  // together wait until it is done.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t Collect(char* data, std::size_t size, std::size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  // Replies are small texts; a runaway peer is cut off rather than buffered without bound.
  constexpr std::size_t kMaxReply = 16u * 1024u * 1024u;
  // Returning fewer bytes than were delivered makes curl abort the transfer, which request then
  // reports as a DirectoryError.
  if (out->size() + size * n > kMaxReply) return 0;
  out->append(data, size * n);
  return size * n;
}

}  // namespace

DirectoryClient::DirectoryClient(std::string baseUrl, std::chrono::milliseconds timeout)
    : baseUrl_(std::move(baseUrl)), timeout_(timeout) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

std::string DirectoryClient::request(std::string_view query) const {
  GlobalInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw DirectoryError("the HTTP client could not be initialised");
  // query is inserted as it is, so it must already be encoded, as DirectoryQuery's result is.
  std::string url = baseUrl_ + "/HYDWID?" + std::string(query);
  std::string body;
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_.count()));
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    // errbuf holds the more detailed message but may be left empty, hence the general text for the
    // code as a fallback.
    std::string msg = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    throw DirectoryError("directory service " + baseUrl_ + ": " + msg);
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // curl reports success for any completed exchange, so a 404 gets this far. Redirects are not
  // followed by default, so a 302 also ends here as an error.
  if (status < 200 || status > 299)
    throw DirectoryError("directory service " + baseUrl_ + " answered HTTP " + std::to_string(status));
  // The body is taken as UTF-8; stray bytes become U+FFFD rather than reaching the callers.
  return util::SanitizeUtf8(body);
}

std::string DirectoryQuery(std::string_view function,
                           const std::vector<std::pair<std::string, std::string>>& params) {
  std::string q = "Function=";
  // Keys and values are both encoded, so a '&' or '=' inside one cannot be read as a separator.
  // Pairs keep the order of params.
  q += util::UrlEncodeUTF8(function);
  for (const auto& [k, v] : params) {
    q += '&';
    q += util::UrlEncodeUTF8(k);
    q += '=';
    q += util::UrlEncodeUTF8(v);
  }
  return q;
}

std::string AppAllInfoQuery(std::string_view hydwid, std::string_view requestKind) {
  return DirectoryQuery("get_app_all_info",
                        {{"HYDWID", std::string(hydwid)}, {"VYX_WebApp_Request", std::string(requestKind)}});
}

std::string AppConnInfoQuery(std::string_view hydwid, std::string_view password) {
  return DirectoryQuery("get_app_conn_info",
                        {{"HYDWID", std::string(hydwid)}, {"Password", std::string(password)}});
}

}  // namespace torvan::data
