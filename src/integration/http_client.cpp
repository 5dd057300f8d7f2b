/*
 * Sends HTTP requests through libcurl and returns each outcome as a value. Every request ends up
 * in Perform, which sets the options and has libcurl hand the body to OnData; that writes it into
 * a Sink, either a string or a file descriptor, under a byte limit. The one-shot calls use a fresh
 * handle each, while SessionHttpClient keeps one handle so that its cookies last. Downloads go to
 * a temporary file owned by DownloadedFile, which deletes it unless moveTo has put it in place.
 * The remaining functions check host, port and header text before it becomes part of a request.
 */
#include "integration/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "util/text.h"

namespace torvan::integration {
namespace {

// libcurl needs its global set-up before the first handle. With call_once, threads that start
// their first requests together wait until it is done.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where one body goes, and why it stopped. The caller sets `text` or `fd`, and must raise `limit`,
// since 0 refuses any non-empty body. The two flags carry the cause out of the callback, because
// libcurl itself reports just a write error.
struct Sink {
  std::string* text = nullptr;
  int fd = -1;
  std::size_t limit = 0;
  std::size_t received = 0;
  bool overflow = false;
  bool writeFailed = false;
};

// libcurl aborts the transfer when the result differs from the chunk's size, so 0 stops it. The
// chunk that would cross the limit is dropped whole: with limit 10 and 8 bytes received, a 3-byte
// chunk makes 11 and is refused, while a 2-byte one still fits.
size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (sink->received + n > sink->limit) {
    sink->overflow = true;
    return 0;
  }
  sink->received += n;
  if (sink->text) sink->text->append(data, n);
  // write may take fewer bytes than asked, so the loop goes on from `done`. With no descriptor
  // (-1) it does not run at all.
  for (size_t done = 0; sink->fd >= 0 && done < n;) {
    ssize_t w = ::write(sink->fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    // A result of 0 counts as a failure too; otherwise the loop would never advance.
    if (w <= 0) {
      sink->writeFailed = true;
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  return n;
}

using CurlPtr = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using SlistPtr = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The pointer is null when libcurl cannot create a handle; Perform turns that into an error.
CurlPtr NewHandle() {
  GlobalInit();
  return CurlPtr(curl_easy_init(), curl_easy_cleanup);
}

// Sets what a request sends as its body on the handle (nothing for a GET).
using BodySetter = std::function<void(CURL*)>;

// Runs one request on a handle, which may have served earlier ones: its options start afresh,
// while the cookies it holds stay.
HttpResponse Perform(CURL* c, const std::string& url, const HttpOptions& options, Sink& sink,
                     const BodySetter& body = {}, bool keepCookies = false) {
  HttpResponse r;
  if (c == nullptr) {
    r.error = "could not start an HTTP request";
    return r;
  }
  // On a reused handle this also drops the pointers to the previous call's sink, error buffer and
  // header list, which are gone by now.
  curl_easy_reset(c);
  curl_slist* headers = nullptr;
  for (const auto& h : options.headers) headers = curl_slist_append(headers, h.c_str());
  if (options.noCache) {
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
  }
  // libcurl keeps the pointer to the list without copying it, so the list must live until the
  // transfer is over.
  SlistPtr headerGuard(headers, curl_slist_free_all);
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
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
  if (options.closeConnection) curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  // An empty file name switches the cookie engine on without reading cookies from anywhere.
  if (keepCookies) curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  // This has to follow the reset above, which would wipe the body options again.
  if (body) body(c);
  CURLcode code = curl_easy_perform(c);
  // The status is read even after a failed transfer and stays 0 if no answer came. An oversized
  // answer can thus have status 200 and an error, which is why ok() tests both.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  // The sink's flags come before the libcurl code: both cases also end as a general write error,
  // and these messages name the real cause.
  if (sink.overflow) {
    r.error = "the answer is larger than " + std::to_string(sink.limit) + " bytes";
  } else if (sink.writeFailed) {
    r.error = "could not write the downloaded file";
  } else if (code != CURLE_OK) {
    r.error = errbuf[0] ? errbuf : curl_easy_strerror(code);
  }
  return r;
}

HttpResponse Perform(const std::string& url, const HttpOptions& options, Sink& sink) {
  CurlPtr curl = NewHandle();
  return Perform(curl.get(), url, options, sink);
}

// A request whose answer is kept as text.
HttpResponse PerformText(CURL* c, const std::string& url, const HttpOptions& options,
                         const BodySetter& body = {}, bool keepCookies = false) {
  // After a failed transfer the body holds whatever arrived before the stop, so callers should
  // look at ok() first.
  std::string text;
  Sink sink;
  sink.text = &text;
  sink.limit = options.maxBodyBytes;
  HttpResponse r = Perform(c, url, options, sink, body, keepCookies);
  r.body = std::move(text);
  return r;
}

// Percent-encodes all but letters, digits and "-._~": "a b&c" becomes "a%20b%26c". The result is
// libcurl's memory and has to go back through curl_free.
std::string Escape(CURL* c, const std::string& s) {
  std::unique_ptr<char, decltype(&curl_free)> e(
      curl_easy_escape(c, s.data(), static_cast<int>(s.size())), curl_free);
  return e ? std::string(e.get()) : std::string();
}

}  // namespace

// A transport error outranks the status. An answer of 404 without one gives "HTTP status 404", and
// a 2xx answer gives an empty text.
std::string HttpResponse::failure() const {
  if (!error.empty()) return error;
  if (status < 200 || status >= 300) return "HTTP status " + std::to_string(status);
  return {};
}

HttpResponse HttpGet(const std::string& url, const HttpOptions& options) {
  CurlPtr curl = NewHandle();
  return PerformText(curl.get(), url, options);
}

HttpResponse HttpPostForm(const std::string& url, const std::vector<FormField>& fields,
                          const HttpOptions& options) {
  CurlPtr curl = NewHandle();
  std::string form;
  for (const auto& f : fields) {
    if (!form.empty()) form += '&';
    // Both sides are escaped, so an "&" or "=" inside a value cannot split the field: a=1 and
    // b=x&y give "a=1&b=x%26y".
    form += Escape(curl.get(), f.name) + "=" + Escape(curl.get(), f.value);
  }
  // POSTFIELDS makes the request a POST and stores just the pointer, so `form` must outlive the
  // transfer. It does, as PerformText returns after the request has finished.
  return PerformText(curl.get(), url, options, [&form](CURL* c) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
  });
}

HttpResponse HttpPostMultipart(const std::string& url, const std::vector<MultipartPart>& parts,
                               const HttpOptions& options) {
  CurlPtr curl = NewHandle();
  // The transfer reads the parts from this structure, so it has to stay alive until PerformText
  // returns.
  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(curl.get()),
                                                             curl_mime_free);
  for (const auto& part : parts) {
    curl_mimepart* p = curl_mime_addpart(mime.get());
    curl_mime_name(p, part.name.c_str());
    // The explicit size lets a value hold NUL bytes, as a file's contents may; libcurl copies the
    // data.
    curl_mime_data(p, part.value.data(), part.value.size());
    if (part.kind == MultipartPart::Kind::Utf8Field) {
      curl_mime_type(p, "text/plain; charset=utf-8");
      curl_mime_encoder(p, "8bit");
    } else if (part.kind == MultipartPart::Kind::File) {
      curl_mime_filename(p, part.fileName.c_str());
      curl_mime_type(p, "text/plain");
    }
  }
  // The form sets the content type "multipart/form-data" with its boundary.
  return PerformText(curl.get(), url, options,
                     [&mime](CURL* c) { curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get()); });
}

// Bytes from 128 up fall outside every range here, so a name with non-ASCII letters is refused, as
// are blanks and colons.
bool IsHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char ch : name) {
    const bool token = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') ||
                       (ch >= 'A' && ch <= 'Z') ||
                       std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(ch)) !=
                           std::string_view::npos;
    if (!token) return false;
  }
  return true;
}

// The length 3 is needed: without it the set would end at its NUL and no longer contain it. An
// empty value passes, which SetHeader relies on for removal.
bool IsHeaderValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Keeps libcurl's types out of the header. The destructor is defined below this struct because
// unique_ptr needs the complete type to delete it.
struct SessionHttpClient::Handle {
  CurlPtr curl = NewHandle();
};

SessionHttpClient::SessionHttpClient(HttpOptions options) : options_(std::move(options)) {
  headers_.emplace_back("Accept", "text/html, */*");
}

SessionHttpClient::~SessionHttpClient() = default;

// The check comes first, so a refused call leaves the list as it was. The old entry is erased
// before the new one is added, so a header is not sent twice; an empty value stops after the
// erase.
bool SessionHttpClient::SetHeader(std::string_view name, std::string_view value) {
  if (!IsHeaderName(name) || !IsHeaderValue(value)) return false;
  std::erase_if(headers_, [name](const auto& h) { return util::SameText(h.first, name); });
  if (!value.empty()) headers_.emplace_back(name, value);
  return true;
}

HttpResponse SessionHttpClient::Get(const std::string& url) {
  // Working on a copy lets changes made through options() count from the next request on, while
  // the headers come from headers_ alone.
  HttpOptions o = options_;
  o.headers.clear();
  for (const auto& [name, value] : headers_) o.headers.push_back(name + ": " + value);
  // Made on the first request: most sessions never send one, and a handle costs a few KB.
  if (!handle_) handle_ = std::make_unique<Handle>();
  return PerformText(handle_->curl.get(), url, o, {}, true);
}

util::Result<std::string> HttpBaseUrl(std::string_view host, std::string_view port) {
  using R = util::Result<std::string>;
  // Yields 0 for anything that is not a port. Five digits at most keep `v` within 99999; "70000"
  // is then refused by range, and "080" becomes 80.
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
  // The loop runs one step past the end and treats it as a dot, so the last label gets the same
  // check. "a..b" fails on an empty label, "ab-" on its final dash and "-a" on its first. Testing
  // `label` first also keeps host[i - 1] from being read at i = 0.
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

// The source is left with no descriptor and marked as placed, so its destructor neither closes nor
// deletes what the new object now owns.
DownloadedFile::DownloadedFile(DownloadedFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      placed_(std::exchange(other.placed_, true)) {}

// The error_code overload keeps a failed removal from throwing out of the destructor.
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

// The rename replaces the target in one step, but works only within one file system. If it fails,
// placed_ stays false and the destructor still removes the temporary file.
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
  // mkostemps replaces the six X's, which must stand right before the suffix, inside `pattern`
  // itself; afterwards it holds the real name, such as "map.txt.aB3dE9.part".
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
  // Opening through /proc reaches the same file whatever its name is now, and gives a separate
  // read position that starts at 0.
  int readFd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (readFd < 0)
    return R::failure("cannot reopen the file downloaded from " + url + ": " + std::strerror(errno));
  // Closes the writing descriptor, so only the read-only one remains.
  file.replaceFd(readFd);
  return R(std::move(file));
}

util::Status DownloadToFile(const std::string& url, const std::filesystem::path& file,
                            const HttpOptions& options) {
  // The temporary file is made in the target's own folder so that the later rename stays on one
  // file system.
  auto part = DownloadToTempFile(url, file.parent_path(), file.filename().string(), options);
  if (!part) return util::Status::failure(part.error());
  // Readable by others like a file written the usual way (the temporary one is private).
  (void)::fchmod(part->fd(), 0644);
  // The mode was set before this rename, so the file never appears under its final name with the
  // private one. If the rename fails, `part` removes the file on return.
  return part->moveTo(file);
}

}  // namespace torvan::integration
