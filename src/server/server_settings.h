#pragma once
// The server's settings: the keys of Config.ini with their defaults, and every further setting in
// the same file. Names are matched without regard to case; the first line of a name wins.

#include <filesystem>
#include <string>
#include <vector>

#include "integration/messaging/session_network.h"
#include "util/log.h"
#include "util/result.h"
#include "util/text_list.h"

namespace torvan::server {

inline constexpr const char* kServerVersion = "1.010";
inline constexpr const char* kDefaultTitle = "TORVAN-Create Web Page";

struct ServerSettings {
  // Config.ini keys.
  std::filesystem::path serverRoot;  // empty: the start folder
  int port = 0;
  int maxSessions = 1000;
  std::string title = kDefaultTitle;
  int sessionTimeoutMs = 600000;
  std::string defaultHydwid;

  // Further settings.
  std::string directoryUrl = "http://127.0.0.1:9000";
  std::string dataServerHost = "127.0.0.1";
  // Empty: the pass phrase generated at first start and kept in kCachePassPhraseFile.
  std::string cachePassPhrase;
  std::string serviceTel;
  std::string smsHost = "127.0.0.1";
  int smsPort = 9101;
  std::string mapHost, mapKey;
  std::string payUrl;
  int hmacPort = 19999;
  std::string auxDownloadUrl;
  std::string updateSha256;
  // Client addresses allowed to send administrative commands; empty: loopback only; "*": all.
  std::vector<std::string> adminAllowFrom;
  std::string ansiCodePage = "GBK";
  std::string shortDateFormat = "yyyy-MM-dd";
  std::string timeFormat = "HH:mm:ss";
  std::string fileKey, defaultScrambleKey, cipherDefaultKey;  // empty: the built-in values
  std::string listen = "0.0.0.0";
  long directoryTimeoutMs = 10000;
  // Bounds of every download the administrative commands make.
  long outboundTimeoutMs = 30000;
  long outboundConnectTimeoutMs = 5000;
  // Bounds of the HTTP requests and UDP waits of scripts.
  long httpRequestTimeoutMs = 30000;
  long httpConnectTimeoutMs = 10000;
  int udpReplyTimeoutMs = 5000;
  // Shared with the push server: signs the login names of push channels. Empty: unsigned logins.
  std::string pushSecret;
  // The directory's registration password, sent with CreateVYXUser's requests; empty sends none.
  std::string directoryRegisterKey;
  util::LogLevel logLevel = util::LogLevel::Info;
  // Several runtimes behind one proxy: this runtime's tag on its session ids (letters and digits,
  // empty: untagged), the shared lock store ("host:port" of Redis, empty: in this process) and the
  // data servers /healthz checks ("host:port" list).
  std::string instanceId;
  std::string redisAddress;
  std::string redisPassword;
  std::vector<std::string> healthDataServers;

  // Where the program lies (Config.ini, the update and auxiliary programs).
  std::filesystem::path startFolder;
  // The whole of Config.ini, for settings read by name elsewhere.
  util::TextList dataIni;

  std::filesystem::path rootFolder() const { return serverRoot.empty() ? startFolder : serverRoot; }
  // The public files folder served at /files/; application folders are SRC/<HYDWID> inside it.
  std::filesystem::path filesFolder() const { return rootFolder() / "files"; }
};

// The part of the settings a session's network clients take.
integration::NetworkSettings NetworkSettingsOf(const ServerSettings& s);

// Reads Config.ini. A missing file or a missing or malformed "MPort" is an error naming the file.
util::Result<ServerSettings> LoadServerSettings(const std::filesystem::path& configFile);
// The same rules on a text already read (for tests and tools).
util::Result<ServerSettings> ParseServerSettings(const std::string& text,
                                                 const std::filesystem::path& startFolder);

// True when an application identifier or file name may become a folder or file name: not empty,
// not ".", no "\", "/", ":" or "..", and no control characters (NUL included). Every name taken
// from a request passes here before it touches the disk.
bool IsSafeName(std::string_view name);

}  // namespace torvan::server
