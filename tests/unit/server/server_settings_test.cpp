#include "server/server_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace torvan::server {
namespace {

TEST(ServerSettings, DefaultsAndKeysIgnoringCase) {
  auto r = ParseServerSettings("mport=8077\r\nMTITLE=Demo\r\nMTitle=Second\r\n", "/opt/t");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->port, 8077);
  EXPECT_EQ(r->title, "Demo");
  EXPECT_EQ(r->maxSessions, 1000);
  EXPECT_EQ(r->sessionTimeoutMs, 600000);
  EXPECT_EQ(r->directoryUrl, "http://127.0.0.1:9000");
  EXPECT_EQ(r->filesFolder(), std::filesystem::path("/opt/t/files"));
  EXPECT_TRUE(r->adminAllowFrom.empty());
}

TEST(ServerSettings, OverridesAndMalformedNumbersFallBack) {
  auto r = ParseServerSettings(
      "MPort= 9000 \nMMaxSessions=abc\nMSessionTimeout=5000\nServerRoot=/srv/x\nMTitle=\n"
      "AdminAllowFrom=127.0.0.1, ::1,\nDEFAULT_HYDWID=demo\nUpdateSha256=ab\n",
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
}

TEST(ServerSettings, MissingOrMalformedPortStopsTheStart) {
  for (const char* text : {"MTitle=x\n", "MPort=\n", "MPort=80a\n", "MPort=70000\n"}) {
    auto r = ParseServerSettings(text, "/");
    EXPECT_FALSE(r) << text;
    EXPECT_NE(r.error().find("MPort"), std::string::npos);
  }
  auto missing = LoadServerSettings("/nonexistent/Config.ini");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error().find("/nonexistent/Config.ini"), std::string::npos);
}

TEST(ServerSettings, SafeNames) {
  for (const char* bad : {"", "a/b", "a\\b", "c:", "..", "x..y"}) EXPECT_FALSE(IsSafeName(bad)) << bad;
  for (const char* good : {"demo", "图片1.png", "a.b"}) EXPECT_TRUE(IsSafeName(good)) << good;
}

}  // namespace
}  // namespace torvan::server
