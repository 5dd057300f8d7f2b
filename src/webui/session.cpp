/*
 * Runs one browser session: it owns the windows, takes in events and uploads, and queues what the
 * browser must do. Incoming field values are applied to the controls first, then the event goes to
 * a control, a window or a hook. Handlers answer by adding ops to the shared renderer, which
 * start() embeds in the first page and takeReply() returns for later requests. Once the session
 * has ended, dispatch ignores events. Exceptions derived from std::exception that handlers throw
 * become an alert, or an exception page during the start.
 */
#include "webui/session.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

#include "util/log.h"
#include "util/text.h"
#include "webui/config.h"
#include "webui/control.h"
#include "webui/controls.h"
#include "webui/json_writer.h"
#include "webui/session_manager.h"
#include "webui/window.h"

namespace torvan::webui {

namespace {

const util::Logger kLog("webui");

// The browser client's files under /x/client/, in the order they must load: each registers into
// window.Torvan and may use what the files before it registered; torvan.js, the entry, is last.
constexpr std::string_view kClientScripts[] = {
    "texts.js",         "format.js",        "geometry.js",      "paging.js",
    "core.js",          "transport.js",     "windows.js",       "controls.js",
    "placement.js",     "access.js",        "kinds/fields.js",  "kinds/buttons.js",
    "kinds/containers.js", "kinds/lists.js", "kinds/frames.js", "kinds/timer.js",
    "kinds/fileupload.js", "dialogs.js",    "navigation.js",    "ops.js",
    "torvan.js"};

// Cookie values travel percent-encoded so that ";", "," and blanks survive document.cookie.
std::string CookieEncode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        c == '-' || c == '.' || c == '_' || c == '~' || c == '!' || c == '*' || c == '(' ||
        c == ')') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Reverses CookieEncode but leaves "+" alone, unlike query decoding.
std::string CookieDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int v = 0;
      auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
      // The end pointer must show that both characters were read: "%4z" parses as 4 but stops
      // early, so it is kept as plain text.
      if (r.ec == std::errc() && r.ptr == s.data() + i + 3) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Reads the control number from a browser id: "vx12" gives 12. Signs, trailing characters and
// numbers beyond 32 bits give nullopt, so callers can skip the entry.
std::optional<std::uint32_t> ParseClientId(std::string_view id) {
  if (id.size() < 3 || id[0] != 'v' || id[1] != 'x') return std::nullopt;
  std::uint32_t n = 0;
  auto r = std::from_chars(id.data() + 2, id.data() + id.size(), n);
  if (r.ec != std::errc() || r.ptr != id.data() + id.size()) return std::nullopt;
  return n;
}

}  // namespace

WebSession::WebSession(SessionManager& manager, std::string id, util::TextList urlParams,
                       std::string remoteAddress)
    : manager_(manager),
      id_(std::move(id)),
      urlParams_(std::move(urlParams)),
      remoteAddress_(std::move(remoteAddress)),
      theme_(manager.config().defaultTheme),
      timeoutMs_(manager.config().sessionTimeoutMs) {
  // The main window comes first in windows_ and has the id "w0". It receives *this, so it is
  // created in the body, after the members above are set.
  windows_.push_back(std::unique_ptr<Window>(new Window(*this, "w0", "MainForm", true)));
}

WebSession::~WebSession() {
  tearingDown_ = true;
  // The renderer holds raw pointers to changed nodes, so its list is emptied before the windows
  // that own those nodes go. Windows are then removed from the newest back, the main window last.
  renderer_.discard();
  while (windows_.size() > 1) windows_.pop_back();
  windows_.clear();
  // Released after the windows, so it still exists while their components are destroyed.
  data_.reset();
}

const ServerConfig& WebSession::config() const { return manager_.config(); }
const Hooks& WebSession::hooks() const { return manager_.hooks(); }
std::string WebSession::filesPath() const { return config().resolvedFilesPath(); }
std::string WebSession::filesUrl() const { return config().filesUrl; }
std::string WebSession::tempPath() const { return config().resolvedTempPath(); }

// The counter rises before use and is not lowered when a window goes, so a late event cannot reach
// a newer window under an old id. The returned reference survives growth of windows_, which holds
// pointers, and ends with destroyWindow.
Window& WebSession::createWindow(std::string jsName) {
  auto id = "w" + std::to_string(++lastWindow_);
  windows_.push_back(std::unique_ptr<Window>(new Window(*this, std::move(id), std::move(jsName), false)));
  return *windows_.back();
}

Window* WebSession::findWindow(std::string_view id) const {
  for (const auto& w : windows_)
    if (w->id() == id) return w.get();
  return nullptr;
}

// Windows may share a jsName; the oldest one still present is returned.
Window* WebSession::findWindowByJsName(std::string_view jsName) const {
  for (const auto& w : windows_)
    if (w->jsName() == jsName) return w.get();
  return nullptr;
}

// Frees the window, so `w` and pointers to it are dangling afterwards. The main window is left
// alone.
void WebSession::destroyWindow(Window& w) {
  if (w.isMain()) return;
  w.close();
  w.destroyComponents();
  // Searched after close() and destroyComponents(), so no iterator is held across calls that might
  // change windows_.
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& p) { return p.get() == &w; });
  if (it == windows_.end()) return;
  // The renderer may still list the window as changed; erasing it first would leave a dangling
  // pointer for the next flush.
  renderer_.forget(**it);
  windows_.erase(it);
}

namespace {
// Binary search for the first control whose number is not below n. It needs controls_ sorted by
// ascending number.
auto LowerBound(const std::vector<Control*>& v, std::uint32_t n) {
  return std::lower_bound(v.begin(), v.end(), n,
                          [](const Control* c, std::uint32_t x) { return c->number() < x; });
}
}  // namespace

Control* WebSession::findControl(std::uint32_t number) const {
  auto it = LowerBound(controls_, number);
  return it != controls_.end() && (*it)->number() == number ? *it : nullptr;
}

// Appends without sorting, so controls must register in rising order of their numbers; otherwise
// the binary search in findControl and unregisterControl would miss entries.
void WebSession::registerControl(Control& c) { controls_.push_back(&c); }

void WebSession::unregisterControl(Control& c) {
  auto it = LowerBound(controls_, c.number());
  // Compares the pointer as well as the position, so a control that is not registered removes
  // nothing.
  if (it != controls_.end() && *it == &c) controls_.erase(it);
}

void WebSession::addJavaScript(std::string_view code) {
  renderer_.beginOp("js").field("code", code);
  renderer_.endOp();
}

void WebSession::showAlert(std::string_view text, std::string_view title) {
  auto& w = renderer_.beginOp("alert");
  w.field("text", text);
  w.field("title", title);
  renderer_.endOp();
}

// Registers the file with the manager first, because the op needs the token for its URL. The reply
// carries just that URL and the name, while the item holds the path, not the contents.
void WebSession::sendFile(const std::string& path, std::string_view name, bool deleteAfter) {
  DownloadItem item;
  item.path = path;
  item.name = std::string(name);
  item.deleteAfter = deleteAfter;
  const std::string token = manager_.addDownload(std::move(item));
  auto& w = renderer_.beginOp("download");
  w.field("url", "/x/dl/" + token);
  w.field("name", name);
  renderer_.endOp();
}

void WebSession::sendBytes(std::string bytes, std::string_view name) {
  DownloadItem item;
  item.bytes = std::move(bytes);
  item.name = std::string(name);
  const std::string token = manager_.addDownload(std::move(item));
  auto& w = renderer_.beginOp("download");
  w.field("url", "/x/dl/" + token);
  w.field("name", name);
  renderer_.endOp();
}

void WebSession::setTheme(std::string name) {
  // Kept as well as sent: start() writes theme_ into the boot data, and the op tells a page that
  // is already loaded.
  theme_ = std::move(name);
  renderer_.beginOp("theme").field("name", theme_);
  renderer_.endOp();
}

// The cookie reaches the browser with the reply, so cookie() still sees the old header during the
// same event. Name and value are encoded, "a;b" becoming "a%3Bb"; path and expires are passed as
// given.
void WebSession::setCookie(std::string_view name, std::string_view value, std::string_view path,
                           std::string_view expires) {
  auto& w = renderer_.beginOp("cookie");
  w.field("name", CookieEncode(name));
  w.field("value", CookieEncode(value));
  w.field("path", path.empty() ? std::string_view("/") : path);
  w.field("expires", expires);
  renderer_.endOp();
}

std::optional<std::string> WebSession::cookie(std::string_view name) const {
  // handleEvent sets the header for the duration of one event; without one there is nothing to
  // search.
  if (cookieHeader_ == nullptr) return std::nullopt;
  std::string_view h = *cookieHeader_;
  while (!h.empty()) {
    auto semi = h.find(';');
    std::string_view pair = h.substr(0, semi);
    h = semi == std::string_view::npos ? std::string_view() : h.substr(semi + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    // Names are compared after decoding, and the first match wins. With "a=1; b=x%3By", asking for
    // "b" skips the first pair, drops the blank and returns "x;y".
    if (CookieDecode(pair.substr(0, eq)) == name) return CookieDecode(pair.substr(eq + 1));
  }
  return std::nullopt;
}

void WebSession::redirect(std::string_view url) {
  renderer_.beginOp("redirect").field("url", url);
  renderer_.endOp();
  // Closing after endOp() keeps the complete redirect op. Ops added later in this request lie
  // beyond the recorded length, and takeOps cuts them off.
  renderer_.close();
}

void WebSession::showMask(const Control* c, std::string_view text) {
  auto& w = renderer_.beginOp("mask");
  w.key("id");
  // A null id stands for a mask that belongs to no single control.
  if (c != nullptr) w.value(c->jsId()); else w.null();
  w.field("text", text);
  renderer_.endOp();
}

void WebSession::hideMask(const Control* c) {
  auto& w = renderer_.beginOp("unmask");
  w.key("id");
  if (c != nullptr) w.value(c->jsId()); else w.null();
  renderer_.endOp();
}

void WebSession::openUpload(TUniFileUpload& u, std::string_view title) {
  auto& w = renderer_.beginOp("upload");
  w.field("id", u.jsId());
  w.field("title", title);
  // The "texts" object is left out when the control overrides none of the dialog's texts.
  if (!u.dialogTexts().empty()) {
    w.key("texts").beginObject();
    for (std::size_t i = 0; i < u.dialogTexts().count(); ++i)
      w.field(u.dialogTexts().name(i), u.dialogTexts().valueFromIndex(i));
    w.endObject();
  }
  renderer_.endOp();
}

// The first call decides the message; later ones return at once.
void WebSession::terminate(std::string_view message, std::string_view cause) {
  if (ended_) return;
  renderer_.beginOp("end").field("html", MessagePage(config().terminateTemplate, message));
  // The op object is still open here, so the field joins "html" in it. It has to come before
  // endOp(), and close() after that, or the recorded length would cut the op short.
  if (!cause.empty()) renderer_.writer().field("cause", cause);
  renderer_.endOp();
  renderer_.close();
  ended_ = true;
}

// Expects an object of objects, such as {"vx12": {"text": "a"}}, which calls
// applyClientValue("text", "a") on control 12. Ids that are malformed or belong to no control are
// skipped, since a control may have been destroyed while the browser still showed it.
void WebSession::applyValues(const nlohmann::json& values) {
  if (!values.is_object()) return;
  for (auto it = values.begin(); it != values.end(); ++it) {
    auto n = ParseClientId(it.key());
    if (!n || !it.value().is_object()) continue;
    Control* c = findControl(*n);
    if (c == nullptr) continue;
    for (auto p = it.value().begin(); p != it.value().end(); ++p) c->applyClientValue(p.key(), p.value());
  }
}

void WebSession::handleEvent(const ClientEvent& ev) {
  // Borrowed from the event, so it must be cleared before the event goes away; otherwise cookie()
  // would read a dangling pointer.
  cookieHeader_ = &ev.cookieHeader;
  try {
    // Values go first so that the handler sees what the user has entered. If applying them throws,
    // the event is not dispatched.
    if (ev.values != nullptr) applyValues(*ev.values);
    dispatch(ev);
  } catch (const std::exception& e) {
    kLog.warn("event.error", {{"session", id_}, {"event", ev.name}, {"error", e.what()}});
    // The alert joins the ops queued before the exception; changes the handler had already made
    // are not undone.
    showAlert(e.what(), "Error");
  }
  cookieHeader_ = nullptr;
}

void WebSession::dispatch(const ClientEvent& ev) {
  if (ended_) return;
  // Names with a leading underscore are reserved for the session and reach no control or window
  // handler.
  if (!ev.name.empty() && ev.name[0] == '_') {
    if (ev.name == "_screen") {
      // A missing or unreadable size counts as 0.
      const int w = util::StrToIntDef(ev.params.value("width"), 0);
      const int h = util::StrToIntDef(ev.params.value("height"), 0);
      screenWidth_ = w;
      screenHeight_ = h;
      if (!screenReported_) {
        // Set before the hook runs, so a hook that throws is not called as the first report again.
        screenReported_ = true;
        if (hooks().firstScreenSize) hooks().firstScreenSize(*this, w, h);
      }
      // The first hook may have ended the session, hence the second look at ended_.
      if (!ended_ && hooks().screenSize) hooks().screenSize(*this, w, h);
    }
    return;  // _ping and unknown built-ins only refresh the time-out
  }
  Window* win = findWindow(ev.window);
  if (ev.control) {
    Control* c = findControl(*ev.control);
    if (c == nullptr) return;  // destroyed meanwhile
    // The window comes from the control itself; the one named in the event matters just for events
    // without a control.
    EventArgs args{*this, c->window(), c, ev.name, ev.params};
    c->fire(args);
    return;
  }
  // An unknown window id falls back to the main window.
  if (win == nullptr) win = &mainWindow();
  EventArgs args{*this, *win, nullptr, ev.name, ev.params};
  if (ev.name == "close" && !win->isMain()) {
    // Cleared before onClose, so the handler finds the window already hidden. The object remains
    // until destroyWindow. A "close" for the main window goes to onAjax instead.
    win->visible_ = false;
    if (win->onClose) win->onClose(args);
    return;
  }
  if (win->onAjax) win->onAjax(args);
}

void WebSession::handleUpload(std::uint32_t control, const std::string& serverPath,
                              const std::string& originalName, std::size_t size,
                              const nlohmann::json* values) {
  try {
    if (values != nullptr) applyValues(*values);
    // The cast gives null both for an unknown number and for a control of another kind, so one
    // test covers both.
    auto* up = dynamic_cast<TUniFileUpload*>(findControl(control));
    if (up == nullptr) return;
    // The limit is inclusive: a file of exactly maxSize() bytes is accepted.
    if (size > up->maxSize()) {
      const std::string title = up->dialogTexts().value("error");
      showAlert("File too large (limit " + std::to_string(up->maxSize()) + " bytes)",
                title.empty() ? std::string("Upload") : title);
      return;
    }
    if (up->onCompleted) up->onCompleted(*this, serverPath, originalName);
  } catch (const std::exception& e) {
    showAlert(e.what(), "Error");
  }
}

std::string WebSession::start() {
  try {
    if (hooks().sessionCreated) hooks().sessionCreated(*this);
    // sessionCreated may already have ended the session; then the main window is not announced.
    if (!ended_ && hooks().mainShown) hooks().mainShown(*this);
  } catch (const std::exception& e) {
    // A session whose start failed has no usable page: show the exception page instead.
    kLog.warn("start.error", {{"session", id_}, {"error", e.what()}});
    // If a hook ended the session before throwing, its own end op is kept.
    if (!ended_) {
      renderer_.beginOp("end").field("html", MessagePage(config().exceptionTemplate, e.what()));
      renderer_.endOp();
      renderer_.close();
      ended_ = true;
    }
  }
  const ServerConfig& cfg = config();
  std::string page;
  page.reserve(1024);
  page += "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">\n";
  page += cfg.viewportMeta;
  page += "\n<title>";
  page += HtmlEscape(cfg.title);
  page += "</title><link rel=\"icon\" href=\"/x/client/favicon.svg\" type=\"image/svg+xml\">"
          "<link rel=\"stylesheet\" href=\"/x/client/torvan.css\">\n"
          "<script src=\"/x/jquery.js\"></script>";
  for (std::string_view file : kClientScripts) {
    page += "<script src=\"/x/client/";
    page += file;
    page += "\"></script>";
  }
  page += '\n';
  // Runs after the client scripts, so it can use what they define, and before Torvan.boot.
  if (!pageScript_.empty()) {
    std::string script(pageScript_);
    // The HTML parser would end the element at "</script", even inside a JavaScript string.
    // Writing "<\/script" avoids that, and within a string "\/" still means "/".
    for (auto pos = script.find("</script"); pos != std::string::npos;
         pos = script.find("</script", pos + 2))
      script.replace(pos, 2, "<\\/");
    page += "<script>";
    page += script;
    page += "</script>";
  }
  page += "</head>\n<body><script>Torvan.boot({\"s\":";
  AppendJsonString(page, id_);
  page += ",\"theme\":";
  AppendJsonString(page, theme_);
  {
    JsonWriter w(page);
    w.reset();
    page += ',';
    w.key("requestTimeout").value(cfg.browserRequestTimeoutMs);
    page += ',';
    // The comma above is written by hand, and the previous value left the writer expecting one.
    // Without the reset, key() would add a second comma before "texts".
    w.reset();
    w.key("texts").beginObject();
    w.field("loading", cfg.loadingMessage);
    w.field("serverUnavailable", cfg.serverUnavailableMessage);
    w.field("connectionError", cfg.connectionErrorText);
    w.field("retry", cfg.retryText);
    w.endObject();
  }
  page += ",\"ops\":";
  page += renderer_.takeOps();
  page += "});</script></body></html>\n";
  return page;
}

std::string WebSession::takeReply() {
  std::string ops = renderer_.takeOps();
  std::string out;
  // The wrapper adds 8 characters: 7 for the opening {"ops": and 1 for the closing brace.
  out.reserve(ops.size() + 8);
  out += "{\"ops\":";
  out += ops;
  out += '}';
  return out;
}

}  // namespace torvan::webui
