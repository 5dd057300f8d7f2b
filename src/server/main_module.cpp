/*
 * Fills in the session's identity, paths and connect string, and supplies fallback settings.
 */
#include "server/main_module.h"

namespace torvan::server {

const ServerSettings& DefaultServerSettings() {
  static const ServerSettings kDefaults;
  return kDefaults;
}

TUniMainModule::TUniMainModule() = default;

void TUniMainModule::SetApplication(const std::string& hydwid, const std::string& filesPath,
                                    const std::string& filesUrl) {
  state.UserHYDWID = hydwid;
  state.UserId = hydwid + "_Mobile";
  std::string url = filesUrl;
  if (url.empty() || url.back() != '/') url += '/';
  std::string path = filesPath;
  if (path.empty() || path.back() != '/') path += '/';
  // With "demo" and "/srv/files" SystemPath becomes "/srv/files/SRC/demo"; it has no trailing
  // slash because CacheFile adds its own.
  state.SystemUrl = url + "SRC/" + hydwid;
  state.SystemPath = path + "SRC/" + hydwid;
}

void TUniMainModule::SetDataConnectString(const std::string& s) {
  state.DataConnectString = s;
}

}  // namespace torvan::server
