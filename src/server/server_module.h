#pragma once
// TUniServerModule: one per server process. Its settings, the administrative command handler,
// the theme registry and the table locks shared by all sessions, and the hooks it gives the web
// server.

#include <memory>
#include <optional>
#include <string>

#include "observability/health.h"
#include "server/admin_commands.h"
#include "server/server_settings.h"
#include "server/startup.h"
#include "server/redis_table_locks.h"
#include "server/theme_registry.h"
#include "webui/config.h"

namespace torvan::server {

class TUniServerModule {
 public:
  explicit TUniServerModule(ServerSettings settings);

  // Before the web server listens: port, root, title, limits and time-out from the settings.
  void UniGUIServerModuleBeforeInit(webui::ServerConfig& config);
  // Every HTTP request passes here first; administrative paths are answered with a text.
  std::optional<std::string> UniGUIServerModuleHTTPCommand(const webui::HttpRequestInfo& request);

  // The web server's settings and hooks for this module.
  webui::ServerConfig WebConfig() const;
  webui::Hooks WebHooks();

  const ServerSettings& settings() const { return settings_; }
  ThemeRegistry& themes() { return themes_; }
  TableLockStore& locks() { return *locks_; }
  AdminCommands& admin() { return admin_; }
  Startup& startup() { return startup_; }

 private:
  void RefreshVYXExpandAtStart();

  ServerSettings settings_;
  ThemeRegistry themes_;
  // Declared before startup_, which hands it to every session.
  std::unique_ptr<TableLockStore> locks_ =
      MakeTableLockStore(settings_.redisAddress, settings_.redisPassword);
  std::vector<observability::HealthCheck> health_;
  AdminCommands admin_;
  Startup startup_;
};

// Applies the process-wide settings (code page, regional formats, built-in keys).
void ApplyProcessSettings(const ServerSettings& settings);

}  // namespace torvan::server
