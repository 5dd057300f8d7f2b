#pragma once
// Settings of the web server and the hooks through which the upper layers take part.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/text_list.h"

namespace torvan::webui {

class WebSession;

struct ServerConfig {
  std::string bindAddress = "0.0.0.0";
  std::uint16_t port = 8077;          // 0: any free port (see WebServer::port())
  std::string root;                   // server root folder; empty: the current folder
  std::string filesPath;              // public files folder; empty: root + "/files"
  std::string filesUrl = "/files/";
  std::string tempPath;               // uploads and temporary files; empty: root + "/temp"
  // Folder of torvan.js and torvan.css, and jquery.min.js; empty: "client/" and "jquery.min.js"
  // beside the program when they exist, else the source tree's.
  std::string clientDir;
  std::string jqueryFile;
  std::string title = "TORVAN-Create Web Page";
  std::string viewportMeta =
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, "
      "minimum-scale=1.0, maximum-scale=1.0, user-scalable=no\">";
  std::string defaultTheme = "uni_win10";
  std::size_t maxSessions = 1000;
  // Tags this runtime's session ids and download tokens ("<instanceId>-…") so that a proxy in
  // front of several runtimes sends each request to the runtime that holds its session; a tagged
  // id of another instance is refused. Empty: untagged ids (one runtime).
  std::string instanceId;
  std::int64_t sessionTimeoutMs = 600000;
  // Requests and session events run on the I/O threads, without a hand-off. While handlers
  // block (data calls, outbound HTTP, long scripts: one handler holding its thread for
  // blockedAfter), more threads start so that ioThreads stay free, up to maxWorkerThreads at a
  // time, and leave when no longer needed (at the latest after workerIdleTimeout without work).
  int ioThreads = 8;
  int maxWorkerThreads = 256;
  std::chrono::milliseconds blockedAfter{5};
  std::chrono::milliseconds workerIdleTimeout{10000};
  // Administrative commands (Hooks::isCommandPath): their threads and how many may wait; past
  // that a command is answered 503 "VYX_ERROR busy".
  int commandThreads = 2;
  std::size_t commandQueueLimit = 16;
  std::size_t headerLimit = 16 * 1024;
  std::size_t bodyLimit = 1024 * 1024;
  std::size_t uploadHardLimit = 64 * 1024 * 1024;  // whole upload request, any control
  std::size_t defaultUploadLimit = 10 * 1024 * 1024;
  std::chrono::milliseconds readTimeout{30000};
  std::chrono::milliseconds idleTimeout{60000};
  std::chrono::milliseconds writeTimeout{30000};  // a reply the peer takes nothing of is dropped
  std::chrono::milliseconds sweepInterval{1000};
  std::chrono::milliseconds downloadLifetime{600000};

  // Message page templates; "[###message###]" is replaced by the HTML-escaped message.
  std::vector<std::string> exceptionTemplate = {
      "<html>", "<body bgcolor=\"#dfe8f6\">",
      "<p style=\"text-align:center;color:#A05050\">An Exception has occured in application:</p>",
      "<p style=\"text-align:center;color:#0000A0\">[###message###]</p>",
      "<p style=\"text-align:center;color:#A05050\">系统是超时或者其他原因关闭啦！</p>", "</body>",
      "</html>"};
  std::vector<std::string> invalidSessionTemplate = {
      "<html>", "<body bgcolor=\"#dfe8f6\">",
      "<p style=\"text-align:center;color:#0000A0\">[###message###]</p>",
      "<p style=\"text-align:center;color:#A05050\">系统是超时或者其他原因关闭啦！</p>", "</body>",
      "</html>"};
  std::vector<std::string> terminateTemplate = {
      "<html>", "<body bgcolor=\"#dfe8f6\">",
      "<p style=\"text-align:center;color:#0000A0\">[###message###]</p>", "</body>", "</html>"};
  std::string serverUnavailableMessage = "系统操作超时，请检查网络连接或者重试...";
  std::string loadingMessage = "正在载入...";
  std::string invalidSessionMessage = "系统连接中断或者超时...";
  // Why a request found no session, in plain words under the message.
  std::string invalidSessionCause = "会话已经结束：可能是长时间没有操作而超时，或者服务器已经重新启动。";
  std::string sessionEndedMessage = "系统已经正常关闭...";
  std::string connectionErrorText = "连接错误";
  std::string retryText = "重新连接";
  std::int64_t browserRequestTimeoutMs = 60000;  // the client gives up on a request after this
  std::string tooManySessionsMessage =
      "The server has reached its maximum number of sessions. Please try again later.";

  // Decides which files under the public folder may be served; `relative` is the path below it
  // with "/" separators. Empty: everything inside the folder is served.
  std::function<bool(std::string_view relative)> filesFilter;

  std::string resolvedFilesPath() const;
  std::string resolvedTempPath() const;
};

// One HTTP request as the command hook sees it.
struct HttpRequestInfo {
  std::string method;
  std::string path;            // document path, percent-decoded ("/Version")
  util::TextList params;       // query (and url-encoded form) parameters, "name=value"
  std::string body;
  std::string remoteAddress;
  std::string contentType;
  std::string authorization;   // the Authorization header, as sent
};

// The answer of an operating path (health, metrics).
struct ProbeAnswer {
  int status = 200;
  std::string contentType;
  std::string body;
};

// Hooks of the upper layers. Every session hook runs inside the session's event order.
struct Hooks {
  // Before the server listens: port, root, title, limits and time-out may still change.
  std::function<void(ServerConfig&)> beforeStart;
  // Tells whether a document path is one of the administrative commands; only those are handed to
  // `httpCommand`. Empty: every request goes through `httpCommand`.
  std::function<bool(std::string_view path)> isCommandPath;
  // Answers an administrative request (200, text/plain); std::nullopt leaves it to the web layer.
  // It may block (downloads, file work), so it runs on its own bounded pool of threads.
  std::function<std::optional<std::string>(const HttpRequestInfo&)> httpCommand;
  std::function<void(WebSession&)> sessionCreated;
  std::function<void(WebSession&)> mainShown;
  std::function<void(WebSession&, int width, int height)> firstScreenSize;
  std::function<void(WebSession&, int width, int height)> screenSize;
  // The session timed out; a positive answer extends it by that many milliseconds.
  std::function<std::int64_t(WebSession&)> sessionTimeout;
  std::function<void(WebSession&)> sessionEnded;
  // Answers the operating paths /healthz and /metrics; it may block briefly (reachability checks),
  // so it runs on the administrative pool. Empty: those paths are not served.
  std::function<ProbeAnswer(std::string_view path)> probe;
};

// Builds a message page from a template.
std::string MessagePage(const std::vector<std::string>& templ, std::string_view message);
std::string HtmlEscape(std::string_view s);

}  // namespace torvan::webui
