/*
 * Answers the HTTP requests of the web UI: it starts sessions, feeds browser events and uploads to
 * them, and serves downloads, static files, probes and administrative commands. A request enters
 * through handle, which sends probes and recognised commands to a worker pool and passes the rest
 * to route, where the path picks the handler. Work on a session is posted through the
 * SessionManager, and the posted task sends the reply. tryStart builds the parts in an order the
 * handlers depend on, and stop takes them down again.
 */
#include "webui/web_server.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <filesystem>
#include <fstream>
#include <thread>

#include "util/log.h"
#include "util/metrics.h"
#include "util/text.h"
#include "webui/event_request.h"
#include "webui/http_server.h"
#include "webui/http_util.h"
#include "webui/json_writer.h"
#include "webui/controls.h"
#include "webui/session.h"
#include "webui/worker_pool.h"

namespace torvan::webui {

namespace net = boost::asio;
namespace fs = std::filesystem;

namespace {

const util::Logger kLog("webui");

std::string_view PathOf(std::string_view target) {
  auto q = target.find('?');
  return q == std::string_view::npos ? target : target.substr(0, q);
}

// Splits at the first '?', as PathOf does, so "/a?b=1?c" has the path "/a" and the query "b=1?c".
// A target without one has an empty query.
std::string_view QueryOf(std::string_view target) {
  auto q = target.find('?');
  return q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
}

StringResponse Json(const HttpRequest& req, http::status st, std::string body) {
  auto res = HttpServer::MakeResponse(req, st, "application/json; charset=utf-8", std::move(body));
  res.set(http::field::cache_control, "no-store");
  return res;
}

StringResponse Html(const HttpRequest& req, http::status st, std::string body) {
  auto res = HttpServer::MakeResponse(req, st, "text/html; charset=utf-8", std::move(body));
  res.set(http::field::cache_control, "no-store");
  return res;
}

StringResponse NotFound(const HttpRequest& req) {
  return HttpServer::MakeResponse(req, http::status::not_found, "text/plain; charset=utf-8",
                                  "Not Found");
}

// Both texts go through AppendJsonString because a message page contains quotes and line breaks
// that would otherwise end the JSON string early.
std::string EndReply(const std::string& html, std::string_view cause) {
  std::string out = "{\"ops\":[{\"op\":\"end\",\"html\":";
  AppendJsonString(out, html);
  out += ",\"cause\":";
  AppendJsonString(out, cause);
  out += "}]}";
  return out;
}

std::string AlertReply(std::string_view text) {
  std::string out = "{\"ops\":[{\"op\":\"alert\",\"text\":";
  AppendJsonString(out, text);
  out += ",\"title\":\"Error\"}]}";
  return out;
}

StringResponse Busy(const HttpRequest& req) {
  auto res = HttpServer::MakeResponse(req, http::status::service_unavailable,
                                      "text/plain; charset=utf-8", "VYX_ERROR busy");
  res.set(http::field::retry_after, "1");
  return res;
}

// A session id of another runtime: this one never holds it, so the session is over for the
// browser here (a proxy that routes by the id's tag does not send such requests).
StringResponse Misdirected(const HttpRequest& req, const ServerConfig& config) {
  kLog.warn("session.misdirected", {{"target", std::string(SV(req.target()))}});
  return Json(req, http::status::misdirected_request,
              EndReply(MessagePage(config.invalidSessionTemplate, config.invalidSessionMessage),
                       config.invalidSessionCause));
}

bool IsProbePath(std::string_view path) { return path == "/healthz" || path == "/metrics"; }

// How a folder's files are served.
struct FilePolicy {
  std::string_view cacheControl;
  // Public files are the application makers' and their users' uploads, not the server's pages:
  // documents that can run scripts are sandboxed so they never act with the server's origin.
  bool sandboxDocuments = false;
};

// A static file with validators; 304 when the browser's copy is current. No answer lets the
// browser guess another type than the one named.
HttpResponse ServeFile(const HttpRequest& req, const fs::path& file, const FilePolicy& policy) {
  std::error_code ec;
  // The error_code form does not throw: a missing file, a folder and an unreadable path all end as
  // 404.
  if (!fs::is_regular_file(file, ec)) return NotFound(req);
  const std::string_view type = MimeType(file.filename().string());
  const std::string_view cacheControl = policy.cacheControl;
  // Shared by the 304, HEAD and full answers, so that the browser sees the same validator, caching
  // and sandbox rules whichever one it gets.
  auto common = [&](auto& res, const std::string& etag) {
    res.set(http::field::etag, etag);
    res.set(http::field::cache_control, BV(cacheControl));
    res.set("X-Content-Type-Options", "nosniff");
    if (policy.sandboxDocuments && IsScriptableDocument(type))
      res.set("Content-Security-Policy", "sandbox");
    res.keep_alive(req.keep_alive());
  };
  const auto size = fs::file_size(file, ec);
  const auto mtime = fs::last_write_time(file, ec);
  const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      mtime - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  const std::string etag = "\"" + std::to_string(size) + "-" + std::to_string(secs) + "\"";
  const std::string lastModified = HttpDate(sys);
  auto inm = req[http::field::if_none_match];
  // The entity tag takes precedence: the date counts only when the browser sent no If-None-Match.
  // Both are compared as whole strings, so a header listing several tags does not match and gets
  // the full file, which is still a correct answer.
  if ((!inm.empty() && inm == etag) ||
      (inm.empty() && req[http::field::if_modified_since] == lastModified)) {
    StringResponse res{http::status::not_modified, req.version()};
    common(res, etag);
    return res;
  }
  if (req.method() == http::verb::head) {
    StringResponse head{http::status::ok, req.version()};
    head.set(http::field::content_type, BV(type));
    head.set(http::field::last_modified, lastModified);
    // Set by hand from the file size, since this response has an empty string as its body but must
    // announce the length a GET would deliver.
    head.set(http::field::content_length, std::to_string(size));
    common(head, etag);
    return head;
  }
  http::file_body::value_type body;
  boost::beast::error_code bec;
  body.open(file.string().c_str(), boost::beast::file_mode::scan, bec);
  // The file can disappear between the check above and this open, so a failure here is also a 404.
  if (bec) return NotFound(req);
  // Read before the body is moved into the response on the next line.
  const auto len = body.size();
  FileResponse res{std::piecewise_construct, std::make_tuple(std::move(body)),
                   std::make_tuple(http::status::ok, req.version())};
  res.set(http::field::content_type, BV(type));
  res.set(http::field::last_modified, lastModified);
  res.content_length(len);
  common(res, etag);
  return res;
}

// Stores an upload in the temporary folder for the session; empty when that failed.
std::string StoreUpload(WebSession& s, const MultipartPart& file) {
  const fs::path folder = s.tempPath();
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Of the browser's file name only the extension survives: "report.pdf" is stored as "up_", a new
  // id and ".pdf". An extension over 16 characters, dot included, or one with a slash or backslash
  // is dropped and the file is stored without any.
  std::string ext = fs::path(file.fileName).extension().string();
  if (ext.size() > 16 || ext.find_first_of("/\\") != std::string::npos) ext.clear();
  // TempFile owns the path before the first byte is written, so the early return below also
  // removes a partly written file.
  TempFile stored((folder / ("up_" + SessionManager::NewId() + ext)).string());
  std::ofstream out(stored.path(), std::ios::binary);
  out.write(file.body.data(), static_cast<std::streamsize>(file.body.size()));
  // Closing flushes the buffer, and a full disk may show up only then; the stream is therefore
  // tested after the close.
  out.close();
  if (!out) return {};
  // Copied before the move, which leaves the path in `stored` empty. From then on the session owns
  // the file and decides how long it stays.
  std::string path = stored.path();
  s.keepTempFile(std::move(stored));
  return path;
}

}  // namespace

// The state and request handlers behind WebServer. The command pool, session manager, HTTP server
// and sweep timer are null until tryStart creates them, and the handlers use them without
// checking. Posted tasks and the timer callback capture `this`, so the object must stay in place
// until stop has ended its threads.
struct WebServer::Impl {
  ServerConfig config;
  Hooks hooks;
  // Administrative commands: few threads and a bounded queue, refused with 503 beyond it.
  std::unique_ptr<WorkerPool> commands;
  std::unique_ptr<SessionManager> sessions;
  std::unique_ptr<HttpServer> http;
  net::io_context timerIo;
  std::unique_ptr<net::steady_timer> sweepTimer;
  // Counted in sweeps, not in time: with a sweep interval of 10 seconds, memory would be trimmed
  // every 300 seconds.
  static constexpr unsigned kSweepsPerTrim = 30;
  unsigned sweeps = 0;
  std::thread timerThread;
  bool started = false;

  // Everything below runs on the I/O thread that read the request; the HTTP server adds threads
  // while handlers block, so a session waiting on a slow peer holds up no one else.
  void handle(HttpRequest&& req, const std::string& remote, Responder respond);
  void command(HttpRequest& req, const std::string& remote, Responder& respond);
  std::optional<fs::path> publicFile(std::string_view urlPath) const;
  void route(HttpRequest& req, const std::string& remote, Responder& respond);
  void boot(HttpRequest& req, const std::string& remote, Responder& respond);
  void event(HttpRequest& req, Responder& respond);
  void upload(HttpRequest& req, Responder& respond);
  void download(HttpRequest& req, std::string_view token, Responder& respond);
  void scheduleSweep();
};

// Sorts a request into one of three ways, in this order: a probe, a command, or ordinary routing.
// Probes come first, so a command hook does not see them when a probe hook is set.
void WebServer::Impl::handle(HttpRequest&& req, const std::string& remote, Responder respond) {
  if (hooks.probe && IsProbePath(PathOf(SV(req.target())))) {
    // The request moves to the heap because the task runs after this call has returned. Sharing it
    // also leaves it available here for the 503 answer when the pool refuses the task; `respond`
    // is copied for the same reason.
    auto r = std::make_shared<HttpRequest>(std::move(req));
    if (!commands->post([this, r, respond]() mutable {
          ProbeAnswer a = hooks.probe(PathOf(SV(r->target())));
          auto res = HttpServer::MakeResponse(*r, static_cast<http::status>(a.status),
                                              a.contentType, std::move(a.body));
          res.set(http::field::cache_control, "no-store");
          respond(std::move(res));
        }))
      respond(Busy(*r));
    return;
  }
  if (!hooks.httpCommand) return route(req, remote, respond);
  // Without a way to tell commands apart the hook sees every request, here and now.
  if (!hooks.isCommandPath) return command(req, remote, respond);
  // The hook judges the decoded path, the same form that command puts in info.path, so an escaped
  // spelling such as "/%61dmin" is recognised as "/admin".
  if (!hooks.isCommandPath(PercentDecode(PathOf(SV(req.target())), false)))
    return route(req, remote, respond);
  // Commands are few, may be slow and are bounded on a pool of their own.
  auto r = std::make_shared<HttpRequest>(std::move(req));
  if (!commands->post([this, r, remote, respond]() mutable { command(*r, remote, respond); }))
    respond(Busy(*r));
}

// Copies the request into an HttpRequestInfo and asks the hook. An answer is sent as plain text
// with status 200; no answer means the request was not a command, and it goes on to route
// untouched, since the hook saw only copies.
void WebServer::Impl::command(HttpRequest& r, const std::string& remote, Responder& respond) {
  HttpRequestInfo info;
  info.method = std::string(SV(r.method_string()));
  info.path = PercentDecode(PathOf(SV(r.target())), false);
  info.params = ParseQuery(QueryOf(SV(r.target())));
  info.contentType = std::string(SV(r[http::field::content_type]));
  info.authorization = std::string(SV(r[http::field::authorization]));
  // A prefix test, because the header may continue with "; charset=utf-8". Form fields are added
  // to the same list as the query parameters, after them; the raw body is passed along as well.
  if (util::StartsWithText(info.contentType, "application/x-www-form-urlencoded")) {
    for (const auto& line : ParseQuery(r.body())) info.params.add(line);
  }
  info.body = r.body();
  info.remoteAddress = remote;
  std::optional<std::string> answer;
  try {
    answer = hooks.httpCommand(info);
  } catch (const std::exception& e) {
    // A throwing hook still produces an answer, so the caller gets status 200 with the error in
    // the text, and the request does not fall through to route.
    answer = std::string("VYX_ERROR ") + e.what();
  }
  if (answer) {
    respond(HttpServer::MakeResponse(r, http::status::ok, "text/plain; charset=utf-8",
                                     std::move(*answer)));
    return;
  }
  route(r, remote, respond);
}

// Gives nothing when SafeJoin finds no path or the configured filter rejects the file. The filter
// gets the path relative to the files folder with forward slashes; without a filter, what SafeJoin
// accepts is served.
std::optional<fs::path> WebServer::Impl::publicFile(std::string_view urlPath) const {
  auto file = SafeJoin(config.resolvedFilesPath(), urlPath);
  if (!file || (config.filesFilter && !config.filesFilter(file->relative.generic_string())))
    return std::nullopt;
  return file->path;
}

// Tests run from the fixed "/x/" addresses to the general case, and the order matters: whatever no
// earlier test claims ends in boot and, if it is a GET, starts a session.
void WebServer::Impl::route(HttpRequest& req, const std::string& remote, Responder& respond) {
  const std::string_view path = PathOf(SV(req.target()));
  if (path == "/x/event") {
    if (req.method() != http::verb::post) return respond(NotFound(req));
    return event(req, respond);
  }
  if (path == "/x/upload") {
    if (req.method() != http::verb::post) return respond(NotFound(req));
    return upload(req, respond);
  }
  // 6 is the length of "/x/dl/", so "/x/dl/abc" gives the token "abc"; the 10 below is the length
  // of "/x/client/".
  if (util::StartsWith(path, "/x/dl/")) return download(req, path.substr(6), respond);
  if (util::StartsWith(path, "/x/client/")) {
    auto file = SafeJoin(config.clientDir, path.substr(10));
    // "no-cache" lets the browser keep the file but makes it ask again each time, which ServeFile
    // can answer with a short 304.
    return respond(file ? ServeFile(req, file->path, {"no-cache"}) : HttpResponse(NotFound(req)));
  }
  if (path == "/x/jquery.js") return respond(ServeFile(req, config.jqueryFile, {"public, max-age=86400"}));
  // Ends the reserved area: a mistyped "/x/" address must neither reach the public files nor start
  // a session.
  if (util::StartsWith(path, "/x/")) return respond(NotFound(req));
  std::string_view filesPrefix = config.filesUrl;
  // An empty prefix would match every path, so it turns the public files off instead.
  if (!filesPrefix.empty() && util::StartsWith(path, filesPrefix)) {
    auto file = publicFile(path.substr(filesPrefix.size()));
    return respond(file ? ServeFile(req, *file, {"public, max-age=3600", true}) : HttpResponse(NotFound(req)));
  }
  // Pages without the boot page's icon link (the plain message pages) still get the icon.
  if (path == "/favicon.ico") {
    auto file = SafeJoin(config.clientDir, "favicon.svg");
    return respond(file ? ServeFile(req, file->path, {"public, max-age=86400"}) : HttpResponse(NotFound(req)));
  }
  // Only a GET starts a session (HEAD probes and stray methods do not).
  if (req.method() != http::verb::get) return respond(NotFound(req));
  boot(req, remote, respond);
}

// Creates a session from the query parameters and sends its first page. No session means the limit
// is reached, which is answered with 503 and the configured message.
void WebServer::Impl::boot(HttpRequest& req, const std::string& remote, Responder& respond) {
  auto session = sessions->create(ParseQuery(QueryOf(SV(req.target()))), remote);
  if (!session) {
    return respond(Html(req, http::status::service_unavailable,
                        MessagePage(config.invalidSessionTemplate, config.tooManySessionsMessage)));
  }
  // The start hooks belong to the session's event order and may block: run them there.
  sessions->post(session, [this, session, r = std::move(req), respond]() mutable {
    std::string page = session->start();
    // A start hook may end the session at once. It is then retired, yet the page is still sent so
    // that the browser shows something.
    if (session->ended()) sessions->retire(session);
    respond(Html(r, http::status::ok, std::move(page)));
  }, true);
}

// Looks the session up on the I/O thread, then handles the event in a task posted to that session.
// An id of another runtime gets 421, an ended session 410 and an unknown one 404; apart from the
// status, these carry the same "end" op for the browser.
void WebServer::Impl::event(HttpRequest& req, Responder& respond) {
  auto rq = ParseEventRequest(req.body());
  if (!rq) return respond(Json(req, http::status::bad_request, AlertReply("Malformed event request")));
  if (sessions->foreign(rq->session)) return respond(Misdirected(req, config));
  // Started before the task is queued, so the measured time includes waiting behind earlier work
  // of the same session.
  const util::metrics::Stopwatch received;
  SessionManager::Lookup how;
  auto s = sessions->find(rq->session, &how);
  if (!s) {
    return respond(Json(req, how == SessionManager::Lookup::Ended ? http::status::gone
                                                                    : http::status::not_found,
                        EndReply(MessagePage(config.invalidSessionTemplate,
                                             config.invalidSessionMessage),
                                             config.invalidSessionCause)));
  }
  // A request that arrives after the time-out must not revive the session.
  const bool due = sessions->due(*s);
  if (!due) sessions->touch(*s);
  rq->event.cookieHeader = std::string(SV(req[http::field::cookie]));
  // Copied out because the task does not hold the request, only what it needs to build the reply.
  const unsigned version = req.version();
  const bool keepAlive = req.keep_alive();
  sessions->post(
      s,
      [this, s, rq, version, keepAlive, due, respond, received]() mutable {
        // `due` was fixed on arrival, but expiring waits for the session's turn. The second test
        // catches a session that an earlier queued task ended while this one waited.
        if ((due && sessions->expire(s)) || s->ended()) {
          sessions->retire(s);
          StringResponse gone{http::status::gone, version};
          gone.set(http::field::content_type, "application/json; charset=utf-8");
          gone.set(http::field::cache_control, "no-store");
          gone.keep_alive(keepAlive);
          gone.body() = EndReply(MessagePage(config.invalidSessionTemplate, config.invalidSessionMessage), config.invalidSessionCause);
          gone.prepare_payload();
          return respond(std::move(gone));
        }
        s->handleEvent(rq->event);
        // Touched again after the handler, so that the idle time counts from the end of a long
        // event and not from its arrival.
        sessions->touch(*s);
        if (s->ended()) sessions->retire(s);
        StringResponse res{http::status::ok, version};
        res.set(http::field::content_type, "application/json; charset=utf-8");
        res.set(http::field::cache_control, "no-store");
        res.keep_alive(keepAlive);
        // The reply is still taken after an event that ended the session; the captured pointer
        // keeps the object alive although it has been retired.
        res.body() = s->takeReply();
        res.prepare_payload();
        util::metrics::CountEvent(received.elapsed());
        respond(std::move(res));
      },
      true);
}

// Follows the same steps as event, but the session and control come from the query, because the
// body is multipart data that is parsed only inside the session's task.
void WebServer::Impl::upload(HttpRequest& req, Responder& respond) {
  const auto q = ParseQuery(QueryOf(SV(req.target())));
  if (sessions->foreign(q.value("s"))) return respond(Misdirected(req, config));
  SessionManager::Lookup how;
  auto s = sessions->find(q.value("s"), &how);
  if (!s) {
    return respond(Json(req, how == SessionManager::Lookup::Ended ? http::status::gone
                                                                    : http::status::not_found,
                        EndReply(MessagePage(config.invalidSessionTemplate,
                                             config.invalidSessionMessage),
                                             config.invalidSessionCause)));
  }
  const bool due = sessions->due(*s);
  if (!due) sessions->touch(*s);
  const std::string c = q.value("c");
  // Skips a two-character prefix: "vx3" gives 3. Text that is too short or not a number gives 0.
  const auto number = static_cast<std::uint32_t>(
      c.size() > 2 ? util::StrToInt64Def(std::string_view(c).substr(2), 0) : 0);
  auto r = std::make_shared<HttpRequest>(std::move(req));
  sessions->post(s, [this, s, r, number, due, respond]() mutable {
    if ((due && sessions->expire(s)) || s->ended()) {
      sessions->retire(s);
      return respond(Json(*r, http::status::gone,
                          EndReply(MessagePage(config.invalidSessionTemplate, config.invalidSessionMessage), config.invalidSessionCause)));
    }
    const auto parts = ParseMultipart(r->body(), SV((*r)[http::field::content_type]));
    const MultipartPart* file = nullptr;
    nlohmann::json values;
    for (const auto& p : parts) {
      // The first part named "file" wins, while a later "v" part replaces an earlier one. The
      // pointer refers into `parts`, which must therefore live until the upload has been handled.
      if (p.name == "file" && file == nullptr) file = &p;
      // With exceptions turned off, broken JSON gives a discarded value. That is not an object, so
      // the upload goes on without control values.
      if (p.name == "v") values = nlohmann::json::parse(p.body, nullptr, false);
    }
    const nlohmann::json* vp = values.is_object() ? &values : nullptr;
    if (file == nullptr) {
      s->showAlert("No file received", "Upload");
    } else {
      // Only a file for an upload control of this session, within its size, is stored at all.
      const auto* target = dynamic_cast<const TUniFileUpload*>(s->findControl(number));
      // A wrong control or an oversized file leaves `fits` false and the path empty. Such an
      // upload still reaches handleUpload below, with an empty path; the storage alert is kept for
      // a write that really failed.
      const bool fits = target != nullptr && file->body.size() <= target->maxSize();
      const std::string path = fits ? StoreUpload(*s, *file) : std::string();
      if (fits && path.empty()) {
        s->showAlert("The upload could not be stored", "Upload");
      } else {
        // Takes the last path component only, so a browser that sends "docs/a.txt" is reported as
        // "a.txt".
        s->handleUpload(number, path, fs::path(file->fileName).filename().string(), file->body.size(), vp);
      }
    }
    StringResponse res{http::status::ok, r->version()};
    res.set(http::field::content_type, "application/json; charset=utf-8");
    res.set(http::field::cache_control, "no-store");
    res.keep_alive(r->keep_alive());
    res.body() = s->takeReply();
    res.prepare_payload();
    if (s->ended()) sessions->retire(s);
    respond(std::move(res));
  }, true);
}

// A download has two forms: an item without a path carries its bytes in memory, and one with a
// path is streamed from disk. Both are offered as attachments under the item's name and are not
// cached.
void WebServer::Impl::download(HttpRequest& req, std::string_view token, Responder& respond) {
  auto item = sessions->takeDownload(std::string(token));
  if (!item) return respond(NotFound(req));
  if (item->path.empty()) {
    StringResponse res{http::status::ok, req.version()};
    res.set(http::field::content_type, BV(MimeType(item->name)));
    res.set(http::field::content_disposition, AttachmentDisposition(item->name));
    res.set(http::field::cache_control, "no-store");
    res.keep_alive(req.keep_alive());
    res.body() = std::move(item->bytes);
    res.prepare_payload();
    return respond(std::move(res));
  }
  http::file_body::value_type body;
  boost::beast::error_code ec;
  body.open(item->path.c_str(), boost::beast::file_mode::scan, ec);
  if (ec) return respond(NotFound(req));
  const auto len = body.size();
  FileResponse res{std::piecewise_construct, std::make_tuple(std::move(body)),
                   std::make_tuple(http::status::ok, req.version())};
  res.set(http::field::content_type, BV(MimeType(item->name)));
  res.set(http::field::content_disposition, AttachmentDisposition(item->name));
  res.set(http::field::cache_control, "no-store");
  res.content_length(len);
  res.keep_alive(req.keep_alive());
  // The file is open; on POSIX it can go from the folder now.
  if (item->deleteAfter) {
    std::error_code fec;
    fs::remove(item->path, fec);
  }
  respond(std::move(res));
}

// Arms the timer for one sweep, and the callback arms it again when done. Sweeps therefore cannot
// overlap, and the interval runs from the end of one to the start of the next.
void WebServer::Impl::scheduleSweep() {
  sweepTimer->expires_after(config.sweepInterval);
  sweepTimer->async_wait([this](boost::system::error_code ec) {
    // A cancelled wait arrives here with an error and must not arm the timer again.
    if (ec) return;
    sessions->sweep();
    // Each I/O thread's allocator arena keeps the pages of its busiest moment; handing the free
    // ones back now and then keeps the resident size at what the sessions hold.
#ifdef __GLIBC__
    if (++sweeps % kSweepsPerTrim == 0) ::malloc_trim(0);
#endif
    scheduleSweep();
  });
}

WebServer::WebServer(ServerConfig config, Hooks hooks) : impl_(std::make_unique<Impl>()) {
  impl_->config = std::move(config);
  impl_->hooks = std::move(hooks);
}

WebServer::~WebServer() { stop(); }

namespace {
// Empty client settings: beside the program ("client/", "jquery.min.js"), else the source tree.
void ResolveClientFiles(ServerConfig& cfg) {
  std::error_code ec;
  // The link names the running program on Linux. If it can't be read, `ec` stays set and both
  // settings below fall back to the built-in paths; settings that are already filled in are left
  // alone.
  const fs::path exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (cfg.clientDir.empty()) {
    cfg.clientDir = !ec && fs::is_directory(exeDir / "client") ? (exeDir / "client").string()
                                                               : std::string(TORVAN_WEBUI_CLIENT_DIR);
  }
  if (cfg.jqueryFile.empty()) {
    cfg.jqueryFile = !ec && fs::is_regular_file(exeDir / "jquery.min.js")
                         ? (exeDir / "jquery.min.js").string()
                         : std::string(TORVAN_WEBUI_JQUERY);
  }
}
}  // namespace

// Starts everything and reports a failed listen as a Status instead of throwing. A call on a
// running server does nothing and succeeds.
util::Status WebServer::tryStart() {
  auto& m = *impl_;
  if (m.started) return util::Status::success();
  // Runs before anything reads the settings, so that the hook can still change them, including the
  // limits and the address.
  if (m.hooks.beforeStart) m.hooks.beforeStart(m.config);
  ResolveClientFiles(m.config);
  HttpLimits limits;
  limits.headerLimit = m.config.headerLimit;
  limits.bodyLimit = m.config.bodyLimit;
  limits.readTimeout = m.config.readTimeout;
  limits.idleTimeout = m.config.idleTimeout;
  limits.writeTimeout = m.config.writeTimeout;
  const std::size_t uploadLimit = m.config.uploadHardLimit;
  const std::size_t bodyLimit = m.config.bodyLimit;
  // Chooses the body limit from the target alone, so uploads may be larger than other requests
  // without raising the limit for all.
  limits.bodyLimitFor = [uploadLimit, bodyLimit](std::string_view target) {
    return util::StartsWith(target, "/x/upload") ? uploadLimit : bodyLimit;
  };
  m.http = std::make_unique<HttpServer>(
      [this](HttpRequest&& req, const std::string& remote, Responder respond) {
        impl_->handle(std::move(req), remote, std::move(respond));
      },
      limits);
  // Listening comes before the pools and threads are made, so a port in use leaves just the HTTP
  // server to discard.
  if (auto listening = m.http->listen(m.config.bindAddress, m.config.port); !listening) {
    m.http.reset();
    return listening;
  }
  // Stores the port actually bound, which differs from the setting when that was 0 and the system
  // picked one.
  m.config.port = m.http->port();
  // Raises zero and negative settings to 1, so that there is at least one thread to do the work.
  const auto count = [](int n) { return static_cast<std::size_t>(std::max(1, n)); };
  m.commands = std::make_unique<WorkerPool>(WorkerPool::Limits{
      count(m.config.commandThreads), count(m.config.commandThreads), m.config.commandQueueLimit});
  // Session tasks run on the HTTP server's threads through this function, so the server must exist
  // whenever a session posts.
  m.sessions = std::make_unique<SessionManager>(
      m.config, m.hooks, [this](SessionManager::Task t) { impl_->http->post(std::move(t)); });
  // Run comes after the pool and the session manager exist, because a request may arrive at once
  // and its handler uses both.
  m.http->run(IoThreads{static_cast<int>(count(m.config.ioThreads)), std::max(0, m.config.maxWorkerThreads),
                        m.config.blockedAfter, m.config.workerIdleTimeout});
  m.sweepTimer = std::make_unique<net::steady_timer>(m.timerIo);
  // Armed before the thread starts: io_context::run returns as soon as it has no work, and the
  // thread would end without a sweep.
  m.scheduleSweep();
  m.timerThread = std::thread([this] { impl_->timerIo.run(); });
  m.started = true;
  kLog.info("server.listening", {{"address", m.config.bindAddress}, {"port", std::to_string(m.config.port)}});
  return util::Status::success();
}

void WebServer::start() {
  if (auto st = tryStart(); !st) throw std::runtime_error(st.error);
}

// Clearing `started` makes a second call, such as the destructor's after an explicit stop, do
// nothing. The timer thread is joined first, so no sweep runs during the rest; the commands finish
// next, then the HTTP server stops, and the sessions go last, once their tasks have no server to
// run on.
void WebServer::stop() {
  auto& m = *impl_;
  if (!m.started) return;
  m.started = false;
  m.timerIo.stop();
  if (m.timerThread.joinable()) m.timerThread.join();
  m.commands->join();
  m.http->stop();
  m.sessions->removeAll();
}

// Before a start this is the configured port, afterwards the bound one.
std::uint16_t WebServer::port() const { return impl_->config.port; }
const ServerConfig& WebServer::config() const { return impl_->config; }
// Valid only after a successful start, which creates the manager.
SessionManager& WebServer::sessions() { return *impl_->sessions; }

}  // namespace torvan::webui
