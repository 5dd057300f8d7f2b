#pragma once
// Outbound HTTP on libcurl: GET, form-encoded and multipart POST, downloads to a file, and the
// session's own client that keeps cookies and headers between requests. Every call has a connect
// and a total time-out and reports failures as values.

#include <filesystem>
#include <memory>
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
  // Close the connection after the answer instead of keeping it for a later request.
  bool closeConnection = false;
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

// One field of a form-encoded POST.
struct FormField {
  std::string name, value;
};
// POST of application/x-www-form-urlencoded: each name and value URL-encoded from its UTF-8 bytes.
HttpResponse HttpPostForm(const std::string& url, const std::vector<FormField>& fields,
                          const HttpOptions& options = {});

// One part of a multipart/form-data POST.
struct MultipartPart {
  enum class Kind {
    Field,      // a plain form field
    Utf8Field,  // a form field sent as text/plain in UTF-8, transfer encoding 8bit
    File,       // a file: `value` holds its bytes, `fileName` the name the receiver sees
  };
  Kind kind = Kind::Field;
  std::string name, value, fileName;
};
HttpResponse HttpPostMultipart(const std::string& url, const std::vector<MultipartPart>& parts,
                               const HttpOptions& options = {});

// True when `name` may be sent as a request header name (an HTTP token), and `value` as its value
// (no line breaks or NUL that would end the header and start another).
bool IsHeaderName(std::string_view name);
bool IsHeaderValue(std::string_view value);

// An HTTP client that lives as long as a browser session: the cookies its answers set are sent
// back with later requests, and a header set once is sent with every later request until it is
// set to another value or removed. Used from one thread at a time; sessions never share one.
class SessionHttpClient {
 public:
  // `options.headers` are ignored; the client starts with "Accept: text/html, */*".
  explicit SessionHttpClient(HttpOptions options = {});
  ~SessionHttpClient();
  SessionHttpClient(const SessionHttpClient&) = delete;
  SessionHttpClient& operator=(const SessionHttpClient&) = delete;

  // Sets the header for every later request; an empty value removes it. Refused (false) when the
  // name or value could not travel as one header.
  bool SetHeader(std::string_view name, std::string_view value);
  HttpResponse Get(const std::string& url);
  HttpOptions& options() { return options_; }

 private:
  struct Handle;
  HttpOptions options_;
  std::unique_ptr<Handle> handle_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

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
