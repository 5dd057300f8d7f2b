#include "integration/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace torvan::integration {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* text = nullptr;
  int fd = -1;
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
  for (size_t done = 0; sink->fd >= 0 && done < n;) {
    ssize_t w = ::write(sink->fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      sink->writeFailed = true;
      return 0;
    }
    done += static_cast<size_t>(w);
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
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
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

util::Result<std::string> HttpBaseUrl(std::string_view host, std::string_view port) {
  using R = util::Result<std::string>;
  auto portValue = [&]() -> long {
    if (port.empty() || port.size() > 5) return 0;
    long v = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return 0;
      v = v * 10 + (c - '0');
    }
    return v <= 65535 ? v : 0;
  }();
  if (portValue == 0)
    return R::failure("not a port number (1-65535): '" + std::string(port) + "'");

  std::string_view bare = host;
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  in6_addr v6{};
  if (bare.find(':') != std::string_view::npos && bare.size() < INET6_ADDRSTRLEN &&
      ::inet_pton(AF_INET6, std::string(bare).c_str(), &v6) == 1)
    return "http://[" + std::string(bare) + "]:" + std::to_string(portValue);

  // A host name or an IPv4 address: dot-separated labels of letters, digits and "-".
  bool valid = !host.empty() && host.size() <= 253;
  std::size_t label = 0;
  for (std::size_t i = 0; valid && i <= host.size(); ++i) {
    char c = i < host.size() ? host[i] : '.';
    if (c == '.') {
      valid = label > 0 && host[i - 1] != '-';
      label = 0;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               (c == '-' && label > 0)) {
      ++label;
    } else {
      valid = false;
    }
  }
  if (!valid) return R::failure("not a host name or address: '" + std::string(host) + "'");
  return "http://" + std::string(host) + ":" + std::to_string(portValue);
}

DownloadedFile::DownloadedFile(DownloadedFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      placed_(std::exchange(other.placed_, true)) {}

DownloadedFile::~DownloadedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!placed_) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

void DownloadedFile::replaceFd(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

util::Status DownloadedFile::moveTo(const std::filesystem::path& target) {
  std::error_code ec;
  std::filesystem::rename(path_, target, ec);
  // The message is taken before anything else can touch the error code.
  if (ec) return util::Status::failure("cannot replace " + target.string() + ": " + ec.message());
  path_ = target;
  placed_ = true;
  return {};
}

util::Result<DownloadedFile> DownloadToTempFile(const std::string& url,
                                                const std::filesystem::path& folder,
                                                const std::string& name,
                                                const HttpOptions& options) {
  using R = util::Result<DownloadedFile>;
  constexpr int kSuffix = 5;  // ".part"
  std::string pattern = (folder / (name + ".XXXXXX.part")).string();
  int writeFd = ::mkostemps(pattern.data(), kSuffix, O_CLOEXEC);
  if (writeFd < 0)
    return R::failure("cannot create a file in " + folder.string() + ": " + std::strerror(errno));
  // The file is owned from here on, so every way out removes it.
  DownloadedFile file(pattern, writeFd);
  Sink sink;
  sink.fd = writeFd;
  sink.limit = options.maxBodyBytes;
  HttpResponse r = Perform(url, options, sink);
  if (!r.ok()) return R::failure(url + ": " + r.failure());
  // The bytes are read back through a descriptor of their own: a program started from it must not
  // have a writer open (the system refuses to run a file open for writing).
  std::string self = "/proc/self/fd/" + std::to_string(writeFd);
  int readFd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (readFd < 0)
    return R::failure("cannot reopen the file downloaded from " + url + ": " + std::strerror(errno));
  file.replaceFd(readFd);
  return R(std::move(file));
}

util::Status DownloadToFile(const std::string& url, const std::filesystem::path& file,
                            const HttpOptions& options) {
  auto part = DownloadToTempFile(url, file.parent_path(), file.filename().string(), options);
  if (!part) return util::Status::failure(part.error());
  // Readable by others like a file written the usual way (the temporary one is private).
  (void)::fchmod(part->fd(), 0644);
  return part->moveTo(file);
}

}  // namespace torvan::integration
