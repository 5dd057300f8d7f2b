/*
 * Turns the text of Config.ini into a ServerSettings value, or into an error text when a checked
 * value is bad. LoadServerSettings reads the file and hands its text and folder to
 * ParseServerSettings, which keeps the whole text in dataIni and fills the typed fields from it.
 * NetworkSettingsOf then copies out the part for a session's network clients. IsSafeName stands
 * apart: it judges one name and reads no settings.
 */
#include "server/server_settings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "util/text.h"

namespace torvan::server {

bool IsSafeName(std::string_view name) {
  // The search covers the whole name, so "a..b" is refused too, while a single inner dot, as in
  // "app.txt", passes.
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  // Where char is signed, UTF-8 bytes from 0x80 up would be negative, fall below 0x20 and get
  // non-ASCII names refused; unsigned char prevents that.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  return true;
}

util::Result<ServerSettings> ParseServerSettings(const std::string& text,
                                                 const std::filesystem::path& startFolder) {
  ServerSettings s;
  s.startFolder = startFolder;
  s.dataIni.setText(text);
  // Values keep no surrounding blanks: hand-edited files often have them.
  auto get = [&](std::string_view key) { return util::Trim(s.dataIni.value(key)); };
  auto getInt = [&](std::string_view key, long def) {
    return util::StrToInt64Def(get(key), def);
  };

  if (auto root = get("ServerRoot"); !root.empty()) s.serverRoot = root;
  // The text is kept so that the error can tell a missing key from a bad value such as "70000",
  // which it quotes back.
  std::string port = get("MPort");
  auto portValue = util::TryStrToInt(port);
  if (!portValue || *portValue < 0 || *portValue > 65535)
    return util::Result<ServerSettings>::failure(
        port.empty() ? "\"MPort\" is missing" : "\"MPort\" is not a port number: '" + port + "'");
  s.port = static_cast<int>(*portValue);
  s.maxSessions = static_cast<int>(getInt("MMaxSessions", 1000));
  if (auto title = get("MTitle"); !title.empty()) s.title = title;
  s.sessionTimeoutMs = static_cast<int>(getInt("MSessionTimeout", 600000));
  s.defaultHydwid = get("DEFAULT_HYDWID");

  // Presence decides here, not content: a line "SmsHost=" empties the field, while no such line
  // keeps the default. ServerRoot, MTitle and LogLevel differ, as an empty value there leaves the
  // default.
  auto setText = [&](std::string_view key, std::string& field) {
    if (s.dataIni.indexOfName(key) >= 0) field = get(key);
  };
  setText("DirectoryUrl", s.directoryUrl);
  setText("DataServerHost", s.dataServerHost);
  setText("CachePassPhrase", s.cachePassPhrase);
  setText("ServiceTel", s.serviceTel);
  setText("SmsHost", s.smsHost);
  setText("MapHost", s.mapHost);
  setText("MapKey", s.mapKey);
  setText("PayUrl", s.payUrl);
  setText("AuxDownloadUrl", s.auxDownloadUrl);
  setText("UpdateSha256", s.updateSha256);
  setText("AnsiCodePage", s.ansiCodePage);
  setText("ShortDateFormat", s.shortDateFormat);
  setText("TimeFormat", s.timeFormat);
  setText("FileKey", s.fileKey);
  setText("DefaultScrambleKey", s.defaultScrambleKey);
  setText("CipherDefaultKey", s.cipherDefaultKey);
  setText("Listen", s.listen);
  setText("PushSecret", s.pushSecret);
  setText("DirectoryRegisterKey", s.directoryRegisterKey);
  s.hmacPort = static_cast<int>(getInt("HmacPort", 19999));
  s.directoryTimeoutMs = getInt("DirectoryTimeout", 10000);
  // The lower bound turns 0 or a negative setting into 1 ms, so neither reaches the network code
  // as a timeout.
  s.outboundTimeoutMs = std::max<long>(1, getInt("OutboundTimeoutMs", 30000));
  s.outboundConnectTimeoutMs = std::max<long>(1, getInt("OutboundConnectTimeoutMs", 5000));
  s.smsPort = static_cast<int>(getInt("SmsPort", 9101));
  s.httpRequestTimeoutMs = std::max<long>(1, getInt("HttpRequestTimeout", 30000));
  s.httpConnectTimeoutMs = std::max<long>(1, getInt("HttpConnectTimeout", 10000));
  // Clamped while still a long, so the cast to int cannot overflow: 0 becomes 1 and 900000 becomes
  // 600000.
  s.udpReplyTimeoutMs = static_cast<int>(std::clamp<long>(getInt("UdpReplyTimeout", 5000), 1, 600000));
  if (std::string level = get("LogLevel"); !level.empty()) {
    auto parsed = util::ParseLogLevel(level);
    if (!parsed)
      return util::Result<ServerSettings>::failure(
          "\"LogLevel\" must be debug, info, warn, error or off: '" + level + "'");
    s.logLevel = *parsed;
  }
  // Appends the trimmed, non-empty items: "a, ,b" adds "a" and "b". Without a further comma the
  // item runs to the end, and from becomes size + 1, which ends the loop.
  auto commaList = [](const std::string& list, std::vector<std::string>& out) {
    std::size_t from = 0;
    while (from <= list.size()) {
      std::size_t comma = list.find(',', from);
      if (comma == std::string::npos) comma = list.size();
      std::string item = util::Trim(std::string_view(list).substr(from, comma - from));
      if (!item.empty()) out.push_back(std::move(item));
      from = comma + 1;
    }
  };
  commaList(get("AdminAllowFrom"), s.adminAllowFrom);
  setText("InstanceId", s.instanceId);
  // The tag ends at the first "-" of a session id, and a proxy matches it in a URL.
  const bool tagOk = s.instanceId.size() <= 16 &&
                     std::all_of(s.instanceId.begin(), s.instanceId.end(),
                                 [](unsigned char c) { return std::isalnum(c) != 0; });
  if (!tagOk)
    return util::Result<ServerSettings>::failure(
        "\"InstanceId\" must be at most 16 letters and digits: '" + s.instanceId + "'");
  setText("RedisAddress", s.redisAddress);
  setText("RedisPassword", s.redisPassword);
  commaList(get("HealthDataServers"), s.healthDataServers);
  return s;
}

integration::NetworkSettings NetworkSettingsOf(const ServerSettings& s) {
  integration::NetworkSettings n;
  n.httpTimeoutMs = s.httpRequestTimeoutMs;
  n.httpConnectTimeoutMs = s.httpConnectTimeoutMs;
  n.udpTimeoutMs = s.udpReplyTimeoutMs;
  n.smsHost = s.smsHost;
  n.smsPort = s.smsPort;
  return n;
}

util::Result<ServerSettings> LoadServerSettings(const std::filesystem::path& configFile) {
  std::ifstream in(configFile, std::ios::binary);
  if (!in)
    return util::Result<ServerSettings>::failure("cannot read the configuration file " +
                                                 configFile.string());
  std::stringstream buf;
  buf << in.rdbuf();
  // The path is made absolute first, so a bare "Config.ini" still gives the current directory as
  // start folder instead of an empty path.
  auto r = ParseServerSettings(buf.str(), std::filesystem::absolute(configFile).parent_path());
  if (!r) return util::Result<ServerSettings>::failure(configFile.string() + ": " + r.error());
  return r;
}

}  // namespace torvan::server
