#pragma once
// Outbound HTTP on libcurl: plain GET and downloads to a file. Every call has a connect and a
// total time-out and reports failures as values.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace torvan::integration {

struct HttpOptions {
  long timeoutMs = 30000;
  long connectTimeoutMs = 10000;
  // Ask every cache on the way for a fresh copy.
  bool noCache = false;
  // Off when the address came from a request: a redirect could lead the fetch anywhere.
  bool followRedirects = true;
  std::vector<std::string> headers;  // "Name: value"
  std::size_t maxBodyBytes = 256u * 1024 * 1024;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::string error;  // transport failure; empty when an HTTP answer arrived
  bool ok() const { return error.empty() && status >= 200 && status < 300; }
  // A one-line reason for a failed call, for logs and messages.
  std::string failure() const;
};

HttpResponse HttpGet(const std::string& url, const HttpOptions& options = {});

// "http://HOST:PORT" for a host name (letters, digits, "-" and "."), an IPv4 or an IPv6 address
// (bracketed in the address) and a port 1-65535. Anything else is an error, so that a parameter
// pasted into an address can never add a path, a query or another host.
util::Result<std::string> HttpBaseUrl(std::string_view host, std::string_view port);

// A downloaded file under a unique name in its folder, which nobody else writes. It holds a
// read-only descriptor of the downloaded bytes, and removes the file when it goes unless the
// file was moved into place.
class DownloadedFile {
 public:
  DownloadedFile(DownloadedFile&& other) noexcept;
  DownloadedFile& operator=(DownloadedFile&&) = delete;
  ~DownloadedFile();

  // Read-only: the bytes that arrived, whatever later happens to the file's name.
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // Renames the file to `target`, replacing what was there.
  util::Status moveTo(const std::filesystem::path& target);

 private:
  friend util::Result<DownloadedFile> DownloadToTempFile(const std::string&,
                                                         const std::filesystem::path&,
                                                         const std::string&, const HttpOptions&);
  DownloadedFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  void replaceFd(int fd);

  std::filesystem::path path_;
  int fd_ = -1;
  bool placed_ = false;
};

// Downloads into a new file `folder`/`name`.XXXXXX.part; only a whole body with a 2xx status
// gives a file.
util::Result<DownloadedFile> DownloadToTempFile(const std::string& url,
                                                const std::filesystem::path& folder,
                                                const std::string& name,
                                                const HttpOptions& options = {});

// Downloads into a temporary file beside `file` and renames it into place only when the whole
// body arrived with a 2xx status, so a failed download never leaves a half-written file and two
// downloads of the same file never write into each other.
util::Status DownloadToFile(const std::string& url, const std::filesystem::path& file,
                            const HttpOptions& options = {});

}  // namespace torvan::integration
