/*
 * Checks the data an application starts with: parsing the directory's <p>-separated answer,
 * keeping it in an enciphered cache file, and turning query pairs into start parameters. The
 * functions are called directly and share no state, apart from one temporary file that is written
 * and loaded again.
 */
#include "server/app_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "util/codec.h"

namespace torvan::server {
namespace {
namespace fs = std::filesystem;

TEST(AppInfo, ReadsNumberedFields) {
  // Counted from 1, fields 3 and 4 are the database host and port, 5 and 6 the data server, 9 the
  // password, 10 the type and 11 the mode. The empty field 4 keeps its place, so later fields do
  // not shift.
  auto a = ParseAppInfo("VYX_OK<p>x<p>dbhost<p><p>127.0.0.1<p>9100<p>7<p>8<p>pw<p>MSSQL<p>1<p>");
  EXPECT_TRUE(a.ok());
  EXPECT_EQ(a.dbHost, "dbhost");
  EXPECT_EQ(a.dbPort, "");
  EXPECT_EQ(a.dataServerIp, "127.0.0.1");
  EXPECT_EQ(a.dataServerPort, "9100");
  EXPECT_EQ(a.dbPassword, "pw");
  EXPECT_EQ(a.dbType, "MSSQL");
  EXPECT_EQ(a.vyxMode, 1);
  // Field 11 missing: no page cache.
  EXPECT_EQ(ParseAppInfo("VYX_OK<p>1<p>2<p>3<p>4<p>5<p>6<p>7<p>8<p>9").vyxMode, 2);
  EXPECT_FALSE(ParseAppInfo("VYX_ERROR<p>unknown").ok());
}

TEST(AppInfoCache, RoundTripEncipheredAndRefusesPlainOrJunk) {
  fs::path f = fs::temp_directory_path() / ("torvan-cache-" + std::to_string(::getpid()));
  util::TextList list{"UseCatcheData=1", "VYX_APP_Info=VYX_OK<p>中文<p>h"};
  ASSERT_TRUE(SaveAppInfoCache(list, f, "TorvanCacheKey1"));
  EXPECT_EQ(LoadAppInfoCache(f, "TorvanCacheKey1"), list);
  // A different pass phrase does not give the list back, nor any of its noise.
  EXPECT_NE(LoadAppInfoCache(f, "OtherPassPhrase").value("UseCatcheData"), "1");
  // What a wrong pass phrase deciphers to must be dropped whole, not returned as odd entries.
  EXPECT_TRUE(LoadAppInfoCache(f, "OtherPassPhrase").empty());

  // The last argument turns enciphering off. The loader does not accept such a plain file.
  ASSERT_TRUE(SaveAppInfoCache(list, f, "TorvanCacheKey1", false));
  EXPECT_NE(LoadAppInfoCache(f, "TorvanCacheKey1").value("UseCatcheData"), "1");
  std::ofstream(f, std::ios::trunc) << "%%% not base64 \x01\x02";
  EXPECT_NE(LoadAppInfoCache(f, "TorvanCacheKey1").value("UseCatcheData"), "1");
  // Opening with trunc and writing nothing leaves an empty file, which loads as an empty list, as
  // does the missing one below.
  std::ofstream(f, std::ios::trunc);
  EXPECT_TRUE(LoadAppInfoCache(f, "TorvanCacheKey1").empty());
  fs::remove(f);
  EXPECT_TRUE(LoadAppInfoCache(f, "TorvanCacheKey1").empty());
  EXPECT_FALSE(SaveAppInfoCache(list, "/nonexistent/dir/x", "TorvanCacheKey1"));
}

using Query = std::vector<std::pair<std::string, std::string>>;

TEST(StartParameters, DefaultsAndStorage) {
  auto p = ReadStartParameters({{"GetValue1", "g1"}, {"x", "1"}}, "demo");
  EXPECT_EQ(p.hydwid, "demo");
  EXPECT_EQ(p.pageName, "MainPage");
  EXPECT_EQ(p.getValue1, "g1");
  // GetValue1 goes into its own member and is left out of the share values.
  EXPECT_EQ(p.shareValueData.text(), "x=1\r\n");
  EXPECT_EQ(ReadStartParameters({}, "").hydwid, "");

  auto q = ReadStartParameters(
      {{"HYDWID", "app1"}, {"PageName", util::TextToHex("订单")}, {"v", "00410042"}}, "demo");
  EXPECT_EQ(q.hydwid, "app1");
  EXPECT_EQ(q.pageName, "订单");
  EXPECT_EQ(q.shareValueData.value("v"), "00410042");
  // An HYDWID in the query overrides the default and stays among the share values too.
  EXPECT_EQ(q.shareValueData.value("HYDWID"), "app1");
  // Page names are expected as hex. Main is not hex and gives an empty name, while an absent or
  // empty one falls back to MainPage.
  EXPECT_EQ(ReadStartParameters({{"PageName", "Main"}}, "d").pageName, "");
  EXPECT_EQ(ReadStartParameters({{"PageName", ""}}, "d").pageName, "MainPage");
}

TEST(StartParameters, CodeZuvConvertsEveryValue) {
  // Code=ZUV converts the value before it as well as the one after it. Four hex digits make one
  // character: 0041 is A and 0042 is B.
  auto p = ReadStartParameters({{"v", "00410042"}, {"Code", "ZUV"}, {"GetValue2", "0043"}}, "d");
  EXPECT_EQ(p.shareValueData.value("v"), "AB");
  EXPECT_EQ(p.getValue2, "C");
  EXPECT_EQ(p.shareValueData.indexOfName("Code"), 1);
}

}  // namespace
}  // namespace torvan::server
