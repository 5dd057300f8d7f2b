/*
 * Sets up the server process and connects it to the web layer. The constructor settles the
 * settings and builds the shared parts from them; WebConfig and WebHooks then give the web server
 * its client paths and callbacks. The beforeStart hook fills in the remaining configuration, and
 * later hooks pass session events to startup_ or to the session's objects. Most hooks capture
 * this, so the module must outlive the web server. ApplyProcessSettings stands apart and changes
 * process-wide state.
 */
#include "server/server_module.h"

#include "server/app_opening.h"
#include "server/cache_pass_phrase.h"
#include "server/command_binding.h"
#include "server/event_dispatch.h"
#include "server/public_files.h"
#include "server/runtime_health.h"
#include "observability/metrics_listener.h"
#include "server/session_objects.h"
#include "data/connection_pool.h"
#include "data/remote_connection.h"
#include "logic/functions.h"
#include "util/codec.h"
#include "util/codepage.h"
#include "util/connect_string.h"
#include "util/datetime.h"
#include "util/event_log.h"
#include "util/log.h"
#include "util/text.h"
#include "webui/window.h"

#ifndef TORVAN_SOURCE_DIR
// Without a value from the build, the client paths are relative to the working directory. It must
// be a string literal, because WebConfig joins it to other literals at compile time.
#define TORVAN_SOURCE_DIR "."
#endif

namespace torvan::server {
namespace {

// The configured cache pass phrase, else this server's own from the start folder.
ServerSettings WithCachePassPhrase(ServerSettings s) {
  // A configured phrase wins, and the key file is then neither read nor created.
  if (!s.cachePassPhrase.empty()) return s;
  auto key = LoadOrCreateCachePassPhrase(s.startFolder / kCachePassPhraseFile);
  if (key) {
    s.cachePassPhrase = *key;
  } else {
    // Caches written now cannot be read after a restart; the directory is asked again then.
    util::Logger("server").warn("cachekey.unavailable", {{"error", key.error()}});
    s.cachePassPhrase = util::RandomAlnumText(kCachePassPhraseLength);
  }
  return s;
}

}  // namespace

// Members are initialized in the order they are declared: settings_ must come first because
// locks_, health_, admin_ and startup_ are built from it, and locks_ must exist before startup_
// takes its pointer. Use settings_ here, not the parameter, which has been moved from and lacks
// the resolved pass phrase.
TUniServerModule::TUniServerModule(ServerSettings settings)
    : settings_(WithCachePassPhrase(std::move(settings))),
      health_(RuntimeHealthChecks(settings_)),
      admin_(settings_),
      startup_(settings_, themes_, locks_.get()) {
  BindEverySubsystem();
  startup_.step3 = [this](webui::WebSession& s, SessionObjects& o) { OpenStep3(s, o, themes_); };
  startup_.step4 = [](webui::WebSession& s, SessionObjects& o) { OpenStep4(s, o); };
}

void TUniServerModule::UniGUIServerModuleBeforeInit(webui::ServerConfig& c) {
  c.port = static_cast<std::uint16_t>(settings_.port);
  c.bindAddress = settings_.listen;
  c.root = settings_.rootFolder().string();
  c.filesPath = settings_.filesFolder().string();
  c.filesFilter = PublicFileAllowed;
  c.title = settings_.title;
  // Zero or a negative setting becomes 1 before the cast, which would otherwise turn -1 into a
  // huge limit.
  c.maxSessions = static_cast<std::size_t>(std::max(1, settings_.maxSessions));
  c.sessionTimeoutMs = settings_.sessionTimeoutMs;
  c.instanceId = settings_.instanceId;
  // Thread and write limits of the web layer; absent or not positive: its defaults.
  auto positive = [this](std::string_view key, std::int64_t def) {
    // "8" gives 8, while "", "abc", "0" and "-2" all keep the value already in the configuration.
    const std::int64_t v = util::StrToInt64Def(settings_.dataIni.value(key), 0);
    return v > 0 ? v : def;
  };
  c.ioThreads = static_cast<int>(positive("IoThreads", c.ioThreads));
  c.maxWorkerThreads = static_cast<int>(positive("MaxWorkerThreads", c.maxWorkerThreads));
  c.blockedAfter = std::chrono::milliseconds(positive("BlockedAfterMs", c.blockedAfter.count()));
  c.commandThreads = static_cast<int>(positive("CommandThreads", c.commandThreads));
  c.commandQueueLimit = static_cast<std::size_t>(
      positive("CommandQueueLimit", static_cast<std::int64_t>(c.commandQueueLimit)));
  c.writeTimeout = std::chrono::milliseconds(positive("WriteTimeout", c.writeTimeout.count()));
  RefreshVYXExpandAtStart();
}

void TUniServerModule::RefreshVYXExpandAtStart() {
  // A failed refresh is only logged, and the start goes on.
  if (!admin_.RefreshVYXExpand())
    util::Logger("server").info("auxprogram.missing",
                                {{"hint", "set AuxDownloadUrl to fetch HMAC_Sha256.exe"}});
}

std::optional<std::string> TUniServerModule::UniGUIServerModuleHTTPCommand(
    const webui::HttpRequestInfo& r) {
  return admin_.Handle({r.path, r.params, r.body, r.remoteAddress, r.authorization});
}

// Sets only the two client paths; port, folders and limits follow in UniGUIServerModuleBeforeInit
// through the beforeStart hook.
webui::ServerConfig TUniServerModule::WebConfig() const {
  webui::ServerConfig c;
  auto setting = [&](std::string_view key, std::string def) {
    std::string v = settings_.dataIni.value(key);
    return v.empty() ? def : v;
  };
  c.clientDir = setting("ClientDir", TORVAN_SOURCE_DIR "/src/webui/client");
  c.jqueryFile = setting("JQueryFile", TORVAN_SOURCE_DIR "/node_modules/jquery/dist/jquery.min.js");
  return c;
}

webui::Hooks TUniServerModule::WebHooks() {
  webui::Hooks h;
  h.beforeStart = [this](webui::ServerConfig& c) { UniGUIServerModuleBeforeInit(c); };
  h.isCommandPath = IsCommandPath;
  h.probe = [this](std::string_view path) {
    // The health check is passed as a function, not as a result, so the checks need not run for a
    // path that does not ask for them.
    return observability::AnswerOperatingPath(path, [this] { return observability::CheckHealth(health_); });
  };
  h.httpCommand = [this](const webui::HttpRequestInfo& r) { return UniGUIServerModuleHTTPCommand(r); };
  h.sessionCreated = [this](webui::WebSession& s) { startup_.SessionCreated(s); };
  h.mainShown = [this](webui::WebSession& s) {
    startup_.MainShown(s);
    // The handler is attached to each session's own main window, after startup_ has handled the
    // showing.
    s.mainWindow().onAjax = [this](webui::EventArgs& e) { UniFormAjaxEvent(*this, e); };
  };
  h.firstScreenSize = [this](webui::WebSession& s, int w, int hgt) {
    startup_.FirstScreenSize(s, w, hgt);
  };
  // Later size changes only update the state; the start-up steps belong to firstScreenSize.
  // Objects(s) is used without a test, so the session's objects must already be attached.
  h.screenSize = [](webui::WebSession& s, int w, int hgt) {
    auto& st = Objects(s).module.state;
    st.MainWidth = w;
    st.MainHeight = hgt;
  };
  h.sessionEnded = [](webui::WebSession& s) {
    // A session can end before its objects are attached; it is then not logged here.
    if (auto* o = s.dataAs<SessionObjects>())
      util::LogSessionEnded(o->module.state.UserHYDWID, s.id(), s.remoteAddress());
  };
  // Reads SessionKeep at each call, so a changed value counts from the next one; without session
  // objects the answer is 0.
  h.sessionTimeout = [](webui::WebSession& s) -> std::int64_t {
    auto* o = s.dataAs<SessionObjects>();
    return o ? o->module.state.SessionKeep : 0;
  };
  return h;
}

void ApplyProcessSettings(const ServerSettings& s) {
  util::SetLogLevel(s.logLevel);
  util::SetAnsiCodePage(s.ansiCodePage);
  // Starts from the built-in keys and replaces only those configured, so an empty setting keeps
  // the default.
  util::CodecSettings codec;
  if (!s.fileKey.empty()) codec.fileKey = s.fileKey;
  if (!s.defaultScrambleKey.empty()) codec.defaultScrambleKey = s.defaultScrambleKey;
  if (!s.cipherDefaultKey.empty()) codec.cipherDefaultKey = s.cipherDefaultKey;
  util::SetCodecSettings(codec);
  util::SetShortDateFormat(s.shortDateFormat);
  util::SetTimeFormat(s.timeFormat);
  // Reads the current settings back first, so that only hmacPort changes and the other function
  // settings survive.
  logic::FunctionSettings functions = logic::GetFunctionSettings();
  functions.hmacPort = s.hmacPort;
  logic::SetFunctionSettings(functions);
  data::SetDefaultRemoteTimeouts(data::RemoteTimeoutsFromSettings(s.dataIni));
  data::SetDefaultPoolSize(data::PoolSizeFromSettings(s.dataIni));
}

}  // namespace torvan::server
