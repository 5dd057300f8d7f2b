#pragma once
// WebSession: one browser session. The API the upper layers call (windows, JavaScript lines,
// alerts, downloads, theme, cookies, end of session) and the state behind it. Events of one
// session are delivered one at a time, in arrival order, by the SessionManager.
#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/text_list.h"
#include "webui/renderer.h"
#include "webui/temp_file.h"

namespace torvan::webui {

class Control;
class SessionManager;
class TUniFileUpload;
class Window;
struct Hooks;
struct ServerConfig;

// Per-session data of the upper layers (session module, main form …).
class SessionData {
 public:
  virtual ~SessionData() = default;
};

// One event as the browser sent it.
struct ClientEvent {
  std::string window;                // "w0"
  std::optional<std::uint32_t> control;  // number of "vxN"
  std::string name;
  util::TextList params;
  const nlohmann::json* values = nullptr;  // {"vx7":{"text":"…"}} or null
  std::string cookieHeader;
};

class WebSession {
 public:
  using Clock = std::chrono::steady_clock;

  WebSession(SessionManager& manager, std::string id, util::TextList urlParams,
             std::string remoteAddress);
  ~WebSession();
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  const std::string& id() const { return id_; }
  // The query parameters of the first request, "name=value" in their order.
  const util::TextList& urlParams() const { return urlParams_; }
  const std::string& remoteAddress() const { return remoteAddress_; }
  const ServerConfig& config() const;
  // The public files folder as a server path and as a URL ("/files/").
  std::string filesPath() const;
  std::string filesUrl() const;
  std::string tempPath() const;

  Window& mainWindow() { return *windows_.front(); }
  // Creates a (modal) window; it stays hidden until showModal().
  Window& createWindow(std::string jsName);
  Window* findWindow(std::string_view id) const;
  Window* findWindowByJsName(std::string_view jsName) const;
  void destroyWindow(Window& w);
  Control* findControl(std::uint32_t number) const;

  // Page-level script block of the main page (global functions), sent with the boot page. The
  // text is the same for every session and is not copied: it must outlive the session.
  void setPageScript(std::string_view s) { pageScript_ = s; }
  std::string_view pageScript() const { return pageScript_; }

  // Queues a JavaScript text on the current response; it runs after the preceding changes.
  void addJavaScript(std::string_view code);
  // A modal message box.
  void showAlert(std::string_view text, std::string_view title = {});
  // Sends a server file (or bytes) to the browser as a download under `name`.
  void sendFile(const std::string& path, std::string_view name, bool deleteAfter = false);
  void sendBytes(std::string bytes, std::string_view name);
  void setTheme(std::string name);
  const std::string& theme() const { return theme_; }
  // Writes a browser cookie; an empty `expires` makes a session cookie (RFC 1123 date text).
  void setCookie(std::string_view name, std::string_view value, std::string_view path = "/",
                 std::string_view expires = {});
  // A cookie of the request being handled, or nullopt.
  std::optional<std::string> cookie(std::string_view name) const;
  void redirect(std::string_view url);
  // Shows / hides a mask over a control (null: the whole page) until hidden or the page changes.
  void showMask(const Control* c, std::string_view text);
  void hideMask(const Control* c);
  // Opens the browser's upload dialog of an upload control.
  void openUpload(TUniFileUpload& u, std::string_view title = {});
  // A temporary file of the session (an upload); it is removed when the session ends.
  void keepTempFile(TempFile file) { tempFiles_.push_back(std::move(file)); }

  // Ends the session showing `message` in the terminate page template.
  // `cause`, when known, says in plain words why (shown under the message).
  void terminate(std::string_view message, std::string_view cause = {});
  bool ended() const { return ended_; }

  // Latest screen size the browser reported (0 before the first report).
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }

  std::int64_t timeoutMs() const { return timeoutMs_; }
  void setTimeoutMs(std::int64_t ms) { timeoutMs_ = ms; }

  SessionData* data() const { return data_.get(); }
  template <class T>
  T* dataAs() const { return dynamic_cast<T*>(data_.get()); }
  void setData(std::unique_ptr<SessionData> d) { data_ = std::move(d); }

  Renderer& renderer() { return renderer_; }

  // --- used by the manager, the server and the test environment ---
  // Applies the values and runs the handler; the reply ops are in the renderer afterwards.
  void handleEvent(const ClientEvent& ev);
  // Delivers an upload (already stored at `serverPath`) to the control's handler.
  void handleUpload(std::uint32_t control, const std::string& serverPath,
                    const std::string& originalName, std::size_t size,
                    const nlohmann::json* values);
  // Runs the "session created" and "main page shown" hooks and returns the boot page.
  std::string start();
  // The reply body {"ops":[…]} of the current request.
  std::string takeReply();
  std::uint32_t nextNumber() { return ++lastNumber_; }
  void registerControl(Control& c);
  void unregisterControl(Control& c);
  bool tearingDown() const { return tearingDown_; }
  SessionManager& manager() const { return manager_; }
  const Hooks& hooks() const;

 private:
  friend class SessionManager;
  void applyValues(const nlohmann::json& values);
  void dispatch(const ClientEvent& ev);

  SessionManager& manager_;
  std::string id_;
  util::TextList urlParams_;
  std::string remoteAddress_;
  std::vector<std::unique_ptr<Window>> windows_;
  // Live controls by number; numbers only grow, so appending keeps it sorted.
  std::vector<Control*> controls_;
  Renderer renderer_;
  std::string theme_;
  std::string_view pageScript_;
  std::unique_ptr<SessionData> data_;
  std::vector<TempFile> tempFiles_;
  const std::string* cookieHeader_ = nullptr;  // during a request only
  std::int64_t timeoutMs_;
  std::uint32_t lastNumber_ = 0;
  std::uint32_t lastWindow_ = 0;
  int screenWidth_ = 0, screenHeight_ = 0;
  bool screenReported_ = false;
  bool ended_ = false;
  bool tearingDown_ = false;

  // Event order: tasks queue here and run one at a time (SessionManager::post).
  std::mutex queueMutex_;
  std::vector<std::function<void()>> queue_;
  bool busy_ = false;
  std::atomic<std::int64_t> deadline_{0};  // steady-clock milliseconds
  bool removed_ = false;
};

}  // namespace torvan::webui
