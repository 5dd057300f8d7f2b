/*
 * Parses configuration text, together with a base folder, into server settings and checks
 * defaults, overrides and refusals. The parser returns settings or an error text: bad session
 * limits fall back to defaults, while a bad port, log level or instance id yields an error.
 * NetworkSettingsOf then derives the script network values from parsed settings, and IsSafeName is
 * tested on its own.
 */
#include "server/server_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace torvan::server {
namespace {

TEST(ServerSettings, DefaultsAndKeysIgnoringCase) {
  // MTITLE and MTitle are the same key once case is ignored, and the first one wins. The base
  // folder /opt/t serves as the root because ServerRoot is not set.
  auto r = ParseServerSettings("mport=8077\r\nMTITLE=Demo\r\nMTitle=Second\r\n", "/opt/t");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->port, 8077);
  EXPECT_EQ(r->title, "Demo");
  EXPECT_EQ(r->maxSessions, 1000);
  EXPECT_EQ(r->sessionTimeoutMs, 600000);
  EXPECT_EQ(r->directoryUrl, "http://127.0.0.1:9000");
  EXPECT_EQ(r->filesFolder(), std::filesystem::path("/opt/t/files"));
  EXPECT_TRUE(r->adminAllowFrom.empty());
  EXPECT_EQ(r->pushSecret, "");
}

TEST(ServerSettings, OverridesAndMalformedNumbersFallBack) {
  // Blanks around 9000 are trimmed, abc falls back to 1000 sessions and an empty MTitle gives the
  // default title. The comma at the end of AdminAllowFrom adds no empty entry.
  auto r = ParseServerSettings(
      "MPort= 9000 \nMMaxSessions=abc\nMSessionTimeout=5000\nServerRoot=/srv/x\nMTitle=\n"
      "AdminAllowFrom=127.0.0.1, ::1,\nDEFAULT_HYDWID=demo\nUpdateSha256=ab\npushsecret=k\n",
      "/opt/t");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->port, 9000);
  EXPECT_EQ(r->maxSessions, 1000);
  EXPECT_EQ(r->sessionTimeoutMs, 5000);
  EXPECT_EQ(r->title, kDefaultTitle);
  EXPECT_EQ(r->filesFolder(), std::filesystem::path("/srv/x/files"));
  EXPECT_EQ(r->adminAllowFrom, (std::vector<std::string>{"127.0.0.1", "::1"}));
  EXPECT_EQ(r->defaultHydwid, "demo");
  EXPECT_EQ(r->updateSha256, "ab");
  EXPECT_EQ(r->pushSecret, "k");
}

TEST(ServerSettings, NetworkSettingsOfScripts) {
  struct Case {
    const char* text;
    const char* smsHost;
    int smsPort;
    long http, connect;
    int udp;
  };
  // The first case sets nothing but the port and so shows the defaults; the second overrides all
  // five values, one of them through a lower-case key.
  const Case cases[] = {
      {"MPort=1\n", "127.0.0.1", 9101, 30000, 10000, 5000},
      {"MPort=1\nSmsHost=sms.local\nSmsPort=9200\nHttpRequestTimeout=700\n"
       "httpconnecttimeout=300\nUdpReplyTimeout=250\n",
       "sms.local", 9200, 700, 300, 250},
  };
  for (const auto& c : cases) {
    auto r = ParseServerSettings(c.text, "/");
    ASSERT_TRUE(r) << r.error();
    auto n = NetworkSettingsOf(*r);
    EXPECT_EQ(n.smsHost, c.smsHost);
    EXPECT_EQ(n.smsPort, c.smsPort);
    EXPECT_EQ(n.httpTimeoutMs, c.http);
    EXPECT_EQ(n.httpConnectTimeoutMs, c.connect);
    EXPECT_EQ(n.udpTimeoutMs, c.udp);
  }
}

TEST(ServerSettings, MissingOrMalformedPortStopsTheStart) {
  // The port has no default. It is refused when absent, empty, followed by a letter or above
  // 65535, and the message names the key.
  for (const char* text : {"MTitle=x\n", "MPort=\n", "MPort=80a\n", "MPort=70000\n"}) {
    auto r = ParseServerSettings(text, "/");
    EXPECT_FALSE(r) << text;
    EXPECT_NE(r.error().find("MPort"), std::string::npos);
  }
  // A file that cannot be read is reported with its path.
  auto missing = LoadServerSettings("/nonexistent/Config.ini");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error().find("/nonexistent/Config.ini"), std::string::npos);
}

TEST(ServerSettings, LogLevelByNameAndAMistypedOneStopsTheStart) {
  // Info applies when the key is absent; case and surrounding blanks do not matter.
  const std::pair<const char*, util::LogLevel> cases[] = {
      {"MPort=1\n", util::LogLevel::Info}, {"MPort=1\nLogLevel=debug\n", util::LogLevel::Debug},
      {"MPort=1\nloglevel= Error \n", util::LogLevel::Error}, {"MPort=1\nLogLevel=off\n", util::LogLevel::Off}};
  for (const auto& [text, level] : cases) {
    auto r = ParseServerSettings(text, "/");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->logLevel, level) << text;
  }
  // A mistyped level is not replaced by the default, and the message repeats the value along with
  // the accepted words.
  auto bad = ParseServerSettings("MPort=1\nLogLevel=verbose\n", "/");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("\"LogLevel\" must be debug, info, warn, error or off: 'verbose'"), std::string::npos);
}

TEST(ServerSettings, ScaleOutSettingsAndAnInstanceIdAProxyCannotMatchStopsTheStart) {
  auto r = ParseServerSettings(
      "MPort=1\nInstanceId=rt7\nRedisAddress=10.0.0.5:6379\nHealthDataServers=a:1, b:2 ,\n", "/");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->instanceId, "rt7");
  EXPECT_EQ(r->redisAddress, "10.0.0.5:6379");
  EXPECT_EQ(r->healthDataServers, (std::vector<std::string>{"a:1", "b:2"}));
  // Hyphen, blank and slash are refused, and so is the last id, which has only letters but is 17
  // characters long.
  for (const char* bad : {"a-b", "a b", "x/y", "abcdefghijklmnopq"}) {
    auto refused = ParseServerSettings(std::string("MPort=1\nInstanceId=") + bad + "\n", "/");
    EXPECT_FALSE(refused) << bad;
    // A failed expectation does not leave the loop, so the error is read only when there is one.
    if (!refused) {
      EXPECT_NE(refused.error().find("InstanceId"), std::string::npos);
    }
  }
}

TEST(ServerSettings, SafeNames) {
  // A name must be a single path component. Two dots in a row are refused even inside a name, as
  // in x..y, while the single dot in a.b is fine.
  for (const char* bad : {"", "a/b", "a\\b", "c:", "..", "x..y"}) EXPECT_FALSE(IsSafeName(bad)) << bad;
  for (const char* good : {"demo", "图片1.png", "a.b"}) EXPECT_TRUE(IsSafeName(good)) << good;
}

TEST(ServerSettings, SafeNamesRefuseDotsAndControlCharacters) {
  // The length 3 is given because a string built from the bare literal would end at the zero byte
  // and hold only x.
  for (const std::string& bad : {std::string("."), std::string("x\0y", 3), std::string(1, '\0'),
                                std::string("a\x01"), std::string("a\x1f"), std::string("a\x7f"),
                                std::string("\t"), std::string("a\r\n")})
    EXPECT_FALSE(IsSafeName(bad)) << static_cast<int>(bad.back());
  // Only the name that is just a dot is refused; a dot at the start or end of a longer name is
  // accepted.
  for (const char* good : {".a", "a.", "a b", "~x", "a-b_c"}) EXPECT_TRUE(IsSafeName(good)) << good;
}

TEST(ServerSettings, OutboundTimeOutsAndGeneratedCachePassPhrase) {
  auto d = ParseServerSettings("MPort=1\n", "/opt/t");
  ASSERT_TRUE(d) << d.error();
  // The connect limit is a setting of its own, shorter by default than the limit of 30000.
  EXPECT_EQ(d->outboundTimeoutMs, 30000);
  EXPECT_EQ(d->outboundConnectTimeoutMs, 5000);
  EXPECT_TRUE(d->cachePassPhrase.empty());  // generated by the server module
  auto r = ParseServerSettings(
      "MPort=1\nOutboundTimeoutMs=1500\nOutboundConnectTimeoutMs=200\nCachePassPhrase=AbcDefGhiJkl012\n",
      "/opt/t");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->outboundTimeoutMs, 1500);
  EXPECT_EQ(r->outboundConnectTimeoutMs, 200);
  EXPECT_EQ(r->cachePassPhrase, "AbcDefGhiJkl012");
}

}  // namespace
}  // namespace torvan::server
