#include "integration/http_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

namespace torvan::integration {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* text = nullptr;
  std::ofstream* file = nullptr;
  std::size_t limit = 0;
  std::size_t received = 0;
  bool overflow = false;
  bool writeFailed = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (sink->received + n > sink->limit) {
    sink->overflow = true;
    return 0;
  }
  sink->received += n;
  if (sink->text) sink->text->append(data, n);
  if (sink->file) {
    sink->file->write(data, static_cast<std::streamsize>(n));
    if (!*sink->file) {
      sink->writeFailed = true;
      return 0;
    }
  }
  return n;
}

HttpResponse Perform(const std::string& url, const HttpOptions& options, Sink& sink) {
  GlobalInit();
  HttpResponse r;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    r.error = "could not start an HTTP request";
    return r;
  }
  curl_slist* headers = nullptr;
  for (const auto& h : options.headers) headers = curl_slist_append(headers, h.c_str());
  if (options.noCache) {
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerGuard(headers,
                                                                           curl_slist_free_all);
  char errbuf[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.timeoutMs);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  CURLcode code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  if (sink.overflow) {
    r.error = "the answer is larger than " + std::to_string(sink.limit) + " bytes";
  } else if (sink.writeFailed) {
    r.error = "could not write the downloaded file";
  } else if (code != CURLE_OK) {
    r.error = errbuf[0] ? errbuf : curl_easy_strerror(code);
  }
  return r;
}

}  // namespace

std::string HttpResponse::failure() const {
  if (!error.empty()) return error;
  if (status < 200 || status >= 300) return "HTTP status " + std::to_string(status);
  return {};
}

HttpResponse HttpGet(const std::string& url, const HttpOptions& options) {
  std::string body;
  Sink sink;
  sink.text = &body;
  sink.limit = options.maxBodyBytes;
  HttpResponse r = Perform(url, options, sink);
  r.body = std::move(body);
  return r;
}

util::Status DownloadToFile(const std::string& url, const std::filesystem::path& file,
                            const HttpOptions& options) {
  std::filesystem::path part = file;
  part += ".part";
  HttpResponse r;
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return util::Status::failure("cannot write " + part.string());
    Sink sink;
    sink.file = &out;
    sink.limit = options.maxBodyBytes;
    r = Perform(url, options, sink);
  }
  std::error_code ec;
  if (!r.ok()) {
    std::filesystem::remove(part, ec);
    return util::Status::failure(url + ": " + r.failure());
  }
  std::filesystem::rename(part, file, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return util::Status::failure("cannot replace " + file.string() + ": " + ec.message());
  }
  return {};
}

}  // namespace torvan::integration
