#pragma once
// Outbound HTTP on libcurl: plain GET and downloads to a file. Every call has a time-out and
// reports failures as values.

#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace torvan::integration {

struct HttpOptions {
  long timeoutMs = 30000;
  long connectTimeoutMs = 10000;
  // Ask every cache on the way for a fresh copy.
  bool noCache = false;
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

// Downloads into a temporary file beside `file` and renames it into place only when the whole
// body arrived with a 2xx status, so a failed download never leaves a half-written file.
util::Status DownloadToFile(const std::string& url, const std::filesystem::path& file,
                            const HttpOptions& options = {});

}  // namespace torvan::integration
