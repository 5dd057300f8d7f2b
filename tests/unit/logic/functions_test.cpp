/*
 * Tests the value functions directly with literal arguments, then runs the commands that wrap them
 * as one-line scripts on a fake host, where the result lands in the host's value map and a failure
 * comes back in Info. The case tables hold inputs and expected text side by side, so a new case is
 * normally a new row. The function settings and the ANSI code page outlast a single test, so tests
 * that change them save the old value first and put it back. The network tests use loopback ports
 * picked by the system and need no outside service.
 */
#include "logic/functions.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "../../../tools/hmac-standin/hmac_standin.h"
#include "func_fake_host.h"
#include "util/codec.h"
#include "util/codepage.h"
#include "util/datetime.h"

namespace torvan::logic {
namespace {

// True for an empty string as well, so the callers check the length separately.
bool AllOf(const std::string& s, std::string_view alphabet) {
  return s.find_first_not_of(alphabet) == std::string::npos;
}

// ---------------------------------------------------------------------------------------------
// GetRadomNum

TEST(RandomValue, KindsGiveTheirAlphabetsAndFormats) {
  // The fixed seed makes the draws repeat from run to run, so a failing value can be reproduced.
  std::mt19937_64 rng(7);
  const std::string digits = RandomValue(4, 0, "0", rng);
  EXPECT_EQ(digits.size(), 4u);
  EXPECT_TRUE(AllOf(digits, "0123456789"));
  for (int i = 0; i < 200; ++i) {
    // With a limit of 100 the value lies in 0..99, the limit itself excluded. atoi also gives 0
    // for text without digits, so this loop checks the range and not the format.
    const int v = std::atoi(RandomValue(6, 100, "0", rng).c_str());
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 100);
  }
  // regex_match must match the whole text, so the braces and hyphens are required here. Kind 2
  // below has the same 32 hex digits (8+4+4+4+12) without them.
  EXPECT_TRUE(std::regex_match(RandomValue(6, 0, "1", rng),
                               std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")));
  EXPECT_TRUE(std::regex_match(RandomValue(6, 0, "2", rng), std::regex("[0-9A-F]{32}")));
  const std::int64_t now = util::SecondsSince1970(util::Now());
  // The clock moves on between reading now and the call, hence a tolerance of 5 seconds instead of
  // equality.
  EXPECT_NEAR(std::atoll(RandomValue(6, 0, "3", rng).c_str()), now, 5);
  const struct {
    const char* kind;
    std::string_view alphabet;
  } letters[] = {{"4", "abcdefghijklmnopqrstuvwxyz"},
                 {"5", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                 {"6", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                 {"7", "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"}};
  for (const auto& c : letters) {
    const std::string s = RandomValue(200, 0, c.kind, rng);
    EXPECT_EQ(s.size(), 200u) << c.kind;
    EXPECT_TRUE(AllOf(s, c.alphabet)) << c.kind;
  }
  // Kind 6 draws from both cases; 200 draws of one case only would be a broken alphabet.
  const std::string mixed = RandomValue(200, 0, "6", rng);
  EXPECT_NE(mixed.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_NE(mixed.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  // An unknown kind and a negative length both give empty text, while a length one above the
  // maximum is refused with an exception.
  EXPECT_EQ(RandomValue(6, 0, "8", rng), "");
  EXPECT_EQ(RandomValue(-3, 0, "0", rng), "");
  EXPECT_THROW(RandomValue(kMaxRandomLength + 1, 0, "0", rng), std::length_error);
}

TEST(GetRadomNum, WritesIntoTheTargetWithDefaults) {
  testing::FuncFakeHost host;
  host.values = {{"Out", ""}, {"N", "4"}};
  // "@N" is replaced by the control's value before the command runs, so the length is 4.
  ASSERT_TRUE(host.RunScript({"GetRadomNum(@N;Out)"}).Id);
  EXPECT_TRUE(std::regex_match(host.values["Out"], std::regex("[0-9]{4}")));
  // "x" is not a number, so the length falls back to 6. The empty third argument leaves the limit
  // unset and the fourth selects kind 5, capital letters.
  ASSERT_TRUE(host.RunScript({"GetRadomNum(x;Out;;5)"}).Id);
  EXPECT_TRUE(std::regex_match(host.values["Out"], std::regex("[A-Z]{6}")));
  // Nowhere has no entry in host.values, so FindControl returns nothing and the command fails with
  // the control's name in the message.
  const RResult r = host.RunScript({"GetRadomNum(4;Nowhere)"});
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "没有找到数据存放控件Nowhere:1");
}

// ---------------------------------------------------------------------------------------------
// StringFunction

struct StringCase {
  const char* mode;
  const char* text;
  // The use of a, b and c depends on the mode. Modes 0 and 2 read b as the start and c as the
  // count, mode 3 searches for a, and mode 4 replaces the entries of a by those of b, at every
  // occurrence when c is "1" and at the first one when it is "0".
  const char* a;
  const char* b;
  const char* c;
  const char* expected;
};

class StringFunctionValues : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringFunctionValues, GivesTheResult) {
  const StringCase& s = GetParam();
  const auto v = StringFunctionValue(s.mode, s.text, s.a, s.b, s.c);
  // This has to be an ASSERT: it leaves the test when there is no value, and the next line
  // dereferences v.
  ASSERT_TRUE(v.has_value()) << s.mode;
  EXPECT_EQ(*v, s.expected) << s.mode << " " << s.text;
}

// Positions start at 1. Copy treats a start of 0 or "x" as 1, but delete with start 0 removes
// nothing. In mode 4 "ab" becomes "bb" by a to b and then "cc" by b to c. With the lists "a,,b"
// and "x,,y" the empty entry ends the work, so b stays and the result is "xb". An emoji outside
// the basic plane counts as two code units, which makes the length of the emoji plus "a" 3.
INSTANTIATE_TEST_SUITE_P(
    Table, StringFunctionValues,
    ::testing::Values(
        // copy: positions and counts in UTF-16 code units
        StringCase{"0", "abcdef", "", "2", "3", "bcd"}, StringCase{"0", "abc", "", "2", "10", "bc"},
        StringCase{"0", "abc", "", "0", "2", "ab"}, StringCase{"0", "abc", "", "5", "2", ""},
        StringCase{"0", "abc", "", "x", "", ""}, StringCase{"0", "abc", "", "x", "2", "ab"},
        StringCase{"0", "汉字ab", "", "2", "2", "字a"},
        // delete
        StringCase{"2", "abcdef", "", "2", "3", "aef"}, StringCase{"2", "abc", "", "5", "1", "abc"},
        StringCase{"2", "abc", "", "0", "1", "abc"}, StringCase{"2", "abc", "", "2", "9", "a"},
        StringCase{"2", "汉字ab", "", "1", "1", "字ab"},
        // position (case-sensitive)
        StringCase{"3", "abcabc", "c", "", "", "3"}, StringCase{"3", "abc", "C", "", "", "0"},
        StringCase{"3", "汉字b", "b", "", "", "3"}, StringCase{"3", "abc", "", "", "", "0"},
        // replacements apply in order, each to the previous result
        StringCase{"4", "ab", "a,b", "b,c", "1", "cc"}, StringCase{"4", "aaa", "a", "b", "0", "baa"},
        StringCase{"4", "aaa", "a", "b", "1", "bbb"}, StringCase{"4", "ab", "a,,b", "x,,y", "1", "xb"},
        StringCase{"4", "abc", "b", "", "1", "ac"},
        // trims, length, unchanged
        StringCase{"5", " \tab \r\n", "", "", "", "ab"}, StringCase{"6", " \tab \r\n", "", "", "", "ab \r\n"},
        StringCase{"7", " \tab \r\n", "", "", "", " \tab"}, StringCase{"8", "汉字", "", "", "", "2"},
        StringCase{"8", "😀a", "", "", "", "3"}, StringCase{"8", "", "", "", "", "0"},
        StringCase{"9", "x y", "", "", "", "x y"}));

// No value differs from an empty value: an empty one is still written to the target, while no
// value leaves the target alone.
TEST(StringFunctionValue, OtherModesWriteNothing) {
  EXPECT_FALSE(StringFunctionValue("10", "abc", "", "", "").has_value());
  EXPECT_FALSE(StringFunctionValue("", "abc", "", "", "").has_value());
}

TEST(StringFunction, SplitWritesPiecesByPosition) {
  testing::FuncFakeHost host;
  host.values = {{"X", ""}, {"Y", ""}, {"T", "a,b,c"}};
  // An empty separator means a comma. Positions and targets pair up by index: X takes piece 3,
  // "c", and Y takes piece 1, "a".
  ASSERT_TRUE(host.RunScript({"StringFunction(1;@T;;3,1;;X,Y)"}).Id);
  EXPECT_EQ(host.values["X"], "c");
  EXPECT_EQ(host.values["Y"], "a");
  ASSERT_TRUE(host.RunScript({"StringFunction(1;p|q;|;2;;X)"}).Id);
  EXPECT_EQ(host.values["X"], "q");
}

TEST(StringFunction, SplitFailures) {
  testing::FuncFakeHost host;
  host.values = {{"X", ""}};
  // Pieces count from 1, so 0 is out of range. The number in the message is the index within the
  // position list and not the position itself, which is why "1,z" below reports 2.
  RResult r = host.RunScript({"StringFunction(1;a,b;;0;;X)"});
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "提取数据的位置错误:位置1  字符串:a,b:1");
  r = host.RunScript({"StringFunction(1;a,b;;1,z;;X,X)"});
  EXPECT_EQ(r.Info, "提取数据的位置错误:位置2  字符串:a,b:1");
  // Piece 2 goes to X before the missing Z is noticed, and nothing is rolled back.
  r = host.RunScript({"StringFunction(1;a,b;;2,1;;X,Z)"});
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "没有找到数据存放控件 Z:1");
  EXPECT_EQ(host.values["X"], "b");  // the pieces before the failure are written
}

TEST(StringFunction, OtherModesAndMissingTargets) {
  testing::FuncFakeHost host;
  host.values = {{"X", "old"}};
  EXPECT_TRUE(host.RunScript({"StringFunction(8;汉字;;;;X)"}).Id);
  EXPECT_EQ(host.values["X"], "2");
  // Mode "x" yields no value, so the missing target does not matter and the command succeeds. Mode
  // 9 below does yield one and therefore fails on the same target.
  EXPECT_TRUE(host.RunScript({"StringFunction(x;abc;;;;Nowhere)"}).Id);
  const RResult r = host.RunScript({"StringFunction(9;abc;;;;Nowhere)"});
  EXPECT_EQ(r.Info, "没有找到数据存放控件Nowhere:1");
}

// ---------------------------------------------------------------------------------------------
// DateFunction

struct DateCase {
  const char* mode;
  const char* date;
  // The second date in mode 1 and the signed number of years, months or days in modes 6, 7 and 8.
  // The other rows leave it empty.
  const char* value;
  const char* expected;
};

class DateFunctionValues : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateFunctionValues, GivesTheResult) {
  const DateCase& d = GetParam();
  EXPECT_EQ(DateFunctionValue(d.mode, d.date, d.value), d.expected) << d.mode << " " << d.date;
}

// Mode 1 ignores the order of the dates: 31 days of January plus 29 of February give 60 both ways.
// Mode 4 counts weekdays from Sunday as 1 to Saturday as 7. Mode 5 follows ISO weeks, so Sunday
// 2021-01-03 still belongs to week 53. Modes 6 and 7 cut the day to the length of the target
// month: January 31 plus one month is February 29 in 2024. An empty or unreadable amount counts as
// 1. An unknown mode gives empty text without the date being parsed, as the "not a date" row
// shows.
INSTANTIATE_TEST_SUITE_P(
    Table, DateFunctionValues,
    ::testing::Values(
        DateCase{"1", "2024-01-01", "2024-03-01", "60"}, DateCase{"1", "2024-03-01", "2024-01-01", "60"},
        DateCase{"2", "2024-02-10", "", "29"}, DateCase{"2", "2023-02-10", "", "28"},
        DateCase{"3", "2024-02-10", "", "2024"}, DateCase{"4", "2024-01-07", "", "1"},
        DateCase{"4", "2024-01-13", "", "7"}, DateCase{"5", "2021-01-03", "", "53"},
        DateCase{"5", "2024-01-01", "", "1"}, DateCase{"5", "2020-12-31", "", "53"},
        DateCase{"6", "2024-02-29", "1", "2025-02-28"}, DateCase{"6", "2024-01-15", "x", "2025-01-15"},
        DateCase{"7", "2024-01-31", "1", "2024-02-29"}, DateCase{"7", "2024-03-31", "-1", "2024-02-29"},
        DateCase{"7", "2024-01-31", "", "2024-02-29"}, DateCase{"7", "2024-11-30", "14", "2026-01-30"},
        DateCase{"8", "2024-02-28", "2", "2024-03-01"}, DateCase{"8", "2024-01-01", "-1", "2023-12-31"},
        DateCase{"8", "2024-01-01", "", "2024-01-02"}, DateCase{"9", "2024-02-28", "", "28"},
        DateCase{"0", "2024-02-28", "", ""}, DateCase{"10", "not a date", "", ""}));

// Covers unreadable input in either date and results outside the years 1 to 9999. The 2000000000
// months are over 166 million years, so the amount must be refused and not wrap round into a
// plausible date.
TEST(DateFunctionValue, RefusesDatesItCannotReadOrWrite) {
  EXPECT_THROW(DateFunctionValue("3", "2024-13-01", ""), util::DateTimeError);
  EXPECT_THROW(DateFunctionValue("1", "2024-01-01", "later"), util::DateTimeError);
  EXPECT_THROW(DateFunctionValue("6", "9999-06-01", "1"), util::DateTimeError);
  EXPECT_THROW(DateFunctionValue("7", "2024-01-01", "2000000000"), util::DateTimeError);
  EXPECT_THROW(DateFunctionValue("8", "0001-01-01", "-1"), util::DateTimeError);
}

TEST(DateFunction, ReportsParseErrorsWithTheMessageAlone) {
  testing::FuncFakeHost host;
  host.values = {{"D", "2024-01-31"}, {"Out", ""}};
  ASSERT_TRUE(host.RunScript({"DateFunction(7;@D;1;Out)"}).Id);
  EXPECT_EQ(host.values["Out"], "2024-02-29");
  const RResult r = host.RunScript({"DateFunction(3;2024-13-01;;Out)"});
  EXPECT_FALSE(r.Id);
  // The message is followed only by ":1". Errors that pass through the general capture also carry
  // " Function : " and the command text, as the UseZUVBM test below shows.
  EXPECT_EQ(r.Info, "'2024-13-01' is not a valid date:1");
}

// ---------------------------------------------------------------------------------------------
// UseZUVBM

struct ZuvCase {
  const char* direction;
  const char* text;
  // Matched case-sensitively: "MD5" gives a digest, "md5" gives empty text.
  const char* coding;
  const char* expected;
};

class ZuvCodeValues : public ::testing::TestWithParam<ZuvCase> {};

TEST_P(ZuvCodeValues, GivesTheResult) {
  const ZuvCase& z = GetParam();
  EXPECT_EQ(ZuvCode(z.direction, z.text, z.coding), z.expected) << z.coding << " " << z.text;
}

// An empty coding and "VXY" write four hex digits per UTF-16 unit, so "AB" is 0041 0042. URL_Lower
// lowers the whole result and not just the escapes, so the plain "A" comes out as "a". MD5 gives
// the same digest for directions 0 and 1, and Base64 encodes even with direction 1. MD5_Base64
// encodes the 16 digest bytes, not their hex text.
INSTANTIATE_TEST_SUITE_P(
    Table, ZuvCodeValues,
    ::testing::Values(
        ZuvCase{"0", "AB", "", "00410042"}, ZuvCase{"1", "00410042", "VXY", "AB"},
        ZuvCase{"1", "zz", "", ""}, ZuvCase{"2", "AB", "", ""}, ZuvCase{"0", "汉", "VXY", "6C49"},
        ZuvCase{"0", " ", "URL_Upper", "+"}, ZuvCase{"0", "@", "URL_Upper", "%40"},
        ZuvCase{"0", "汉", "URL_Upper", "%E6%B1%89"}, ZuvCase{"0", "汉A@", "URL_Lower", "%e6%b1%89a%40"},
        ZuvCase{"1", "%E6%B1%89+a", "URL_Upper", "汉 a"}, ZuvCase{"1", "%e6%b1%89", "URL_Lower", "汉"},
        ZuvCase{"3", "a", "URL_Upper", ""},
        ZuvCase{"0", "abc", "MD5", "900150983cd24fb0d6963f7d28e17f72"},
        ZuvCase{"1", "abc", "MD5", "900150983cd24fb0d6963f7d28e17f72"},
        ZuvCase{"0", "abc", "MD5_Base64", "kAFQmDzST7DWlj99KOF/cg=="},
        ZuvCase{"1", "abc", "Base64", "YWJj"}, ZuvCase{"0", "x", "UTF8", "x"},
        ZuvCase{"1", "abc", "UTF8", "abc"}, ZuvCase{"0", "x", "md5", ""}));

TEST(ZuvCode, Utf8DecodingReadsTheAnsiBytesAsUtf8) {
  // The expected bytes depend on the code page, so it is fixed for this test. The check is an
  // EXPECT, which lets a mismatch still reach the line that restores the old page.
  const std::string saved = util::AnsiCodePage();
  util::SetAnsiCodePage("CP1252");
  // "汉" is E6 B1 89 in UTF-8; in CP1252 those bytes are "æ±‰".
  EXPECT_EQ(ZuvCode("1", "æ±‰", "UTF8"), "汉");
  util::SetAnsiCodePage(saved);
}

TEST(UseZUVBM, InvalidEscapesEndTheCommandThroughTheErrorCapture) {
  testing::FuncFakeHost host;
  host.values = {{"Out", ""}};
  ASSERT_TRUE(host.RunScript({"UseZUVBM(0;AB;Out)"}).Id);
  EXPECT_EQ(host.values["Out"], "00410042");
  // "%zz" is not a valid escape. The decoding error ends the command, and the capture appends the
  // command as written to the error text.
  const RResult r = host.RunScript({"UseZUVBM(1;%zz;Out;URL_Upper)"});
  EXPECT_FALSE(r.Id);
  EXPECT_NE(r.Info.find(" Function : UseZUVBM(1;%zz;Out;URL_Upper):1"), std::string::npos) << r.Info;
}

// ---------------------------------------------------------------------------------------------
// JiaMiJieMi

std::string NoHmac(const std::string&) {
  // Given to CipherValue where the result must be computed locally. ADD_FAILURE records the
  // failure without leaving the function, so a value still has to be returned.
  ADD_FAILURE() << "no HMAC request expected";
  return {};
}

// Fills CipherRequest by position, so the arguments must stay in the order of its members. Forms
// left out are passed as empty text, which selects the defaults.
CipherRequest Request(std::string text, std::string key, std::string direction, std::string algorithm,
                      std::string output = "", std::string input = "", std::string keyForm = "") {
  return CipherRequest{std::move(text), std::move(key), std::move(direction), std::move(algorithm),
                       std::move(output), std::move(input), std::move(keyForm)};
}

TEST(CipherValue, ScramblerUsesTheDefaultKeyAndRoundTrips) {
  // An empty key stands for the default key, and an empty algorithm means the same as "0": the
  // text scrambled here is read back below with "0". Direction "2" returns the text unchanged.
  const std::string hex = CipherValue(Request("hello 汉", "", "0", ""), NoHmac);
  EXPECT_EQ(hex, util::ScrambleToHex("hello 汉", util::CipherDefaultKey()));
  EXPECT_EQ(CipherValue(Request(hex, "", "1", "0"), NoHmac), "hello 汉");
  EXPECT_EQ(CipherValue(Request("plain", "k", "2", "0"), NoHmac), "plain");
  // Pins the default key, because text scrambled under one key cannot be read back after the
  // default changes.
  EXPECT_EQ(util::CipherDefaultKey(), "WQRMZT8BorealSUNDERPIKEXO");
}

TEST(CipherValue, DesForms) {
  // Known answers of DES-CBC with key and initialisation text "12345678".
  EXPECT_EQ(CipherValue(Request("abc", "12345678", "0", "3", "Base64", "UTF8"), NoHmac), "9YR6ZPdZufM=");
  // The key is the Base64 form of the one above, so the result must be identical. For plain ASCII
  // the WORD and UTF8 input forms agree.
  EXPECT_EQ(CipherValue(Request("abc", "MTIzNDU2Nzg=", "0", "3", "Base64", "WORD", "Base64"), NoHmac),
            "9YR6ZPdZufM=");
  // Twelve characters need two 8-byte blocks, hence 32 hex digits.
  EXPECT_EQ(CipherValue(Request("  Hello 123 ", "12345678", "0", "3", "Hex", "UTF8"), NoHmac),
            "6ECBCDB726D81C4A15A55A14EEDE4FD7");
  // The Base64 input form encodes the text first and then encrypts that: "abc" becomes "YWJj"
  // before DES sees it.
  EXPECT_EQ(CipherValue(Request("abc", "12345678", "0", "3", "Hex", "Base64"), NoHmac),
            util::DesEncryptTextToHex("YWJj", "12345678", "12345678"));
  EXPECT_EQ(CipherValue(Request("abc", "12345678", "0", "3", "Base64", "Base64"), NoHmac),
            util::DesEncryptTextToBase64("YWJj", "12345678", "12345678"));
  // Combinations outside the table, and other algorithms, leave the text unchanged.
  EXPECT_EQ(CipherValue(Request("abc", "12345678", "0", "3", "WORD", "UTF8"), NoHmac), "abc");
  EXPECT_EQ(CipherValue(Request("abc", "12345678", "1", "3", "UTF8", "Base64"), NoHmac), "abc");
  EXPECT_EQ(CipherValue(Request("abc", "12345678", "0", "7"), NoHmac), "abc");
}

TEST(CipherValue, DesRoundTripsTrimTheText) {
  // The spaces around the text are gone after the round trip while the inner one stays. The key
  // here is shorter than the 8 bytes DES uses and must still work in both directions.
  const std::string word = CipherValue(Request("  Hello 123 ", "k3y", "0", "3", "Base64", "WORD"), NoHmac);
  EXPECT_EQ(CipherValue(Request(word, "k3y", "1", "3", "WORD", "Base64Jie"), NoHmac), "Hello 123");
  const std::string utf8 = CipherValue(Request(" 汉字 ", "12345678", "0", "3", "Base64", "UTF8"), NoHmac);
  EXPECT_EQ(CipherValue(Request(utf8, "12345678", "1", "3", "UTF8", "Base64Jie"), NoHmac), "汉字");
  // The default key (25 characters: single DES with its first 8) works in both directions.
  const std::string dflt = CipherValue(Request("abc", "", "0", "3", "Base64", "UTF8"), NoHmac);
  EXPECT_EQ(CipherValue(Request(dflt, "", "1", "3", "UTF8", "Base64Jie"), NoHmac), "abc");
}

TEST(HmacQuery, EncodesTextAndKeyOnly) {
  // In the text a space becomes "+" and "&" becomes %26, since a bare "&" would start a new field.
  // The key keeps "@" but has "=" escaped. Algorithm 2 gives Length=256 and 1 gives Length=1.
  // Empty forms turn into Hex for the answer and Base64 for the message, while SecretStyle stays
  // empty.
  EXPECT_EQ(HmacQuery(Request("a b&汉", "k@=", "0", "2", "", "UTF8")),
            "UTYPE=HMAC_SHA&MSG=a+b%26%E6%B1%89&KEY=k@%3D&Length=256&ReturnType=Hex&MSGStyle=UTF8"
            "&SecretStyle=");
  EXPECT_EQ(HmacQuery(Request("m", "", "", "1")),
            "UTYPE=HMAC_SHA&MSG=m&KEY=WQRMZT8BorealSUNDERPIKEXO&Length=1&ReturnType=Hex&MSGStyle=Base64"
            "&SecretStyle=");
}

// The HMAC commands against the stand-in service on a free loopback port.
class HmacCommand : public ::testing::Test {
 protected:
  // Starts from a copy of the current settings so that only the port changes. service_ is a member
  // and so already exists when its port is read.
  void SetUp() override {
    saved_ = GetFunctionSettings();
    FunctionSettings s = saved_;
    s.hmacPort = service_.port();
    SetFunctionSettings(s);
    host_.values = {{"Out", ""}};
  }
  // Runs even when an ASSERT has left the test early, so the changed port does not reach later
  // tests.
  void TearDown() override { SetFunctionSettings(saved_); }

  // The fixture is built anew for every test, so the list of recorded targets starts empty.
  tools::HmacStandIn service_;
  testing::FuncFakeHost host_;
  FunctionSettings saved_;
};

TEST_F(HmacCommand, Sha256AndSha1ThroughTheService) {
  ASSERT_TRUE(host_.RunScript({"JiaMiJieMi(The quick brown fox jumps over the lazy dog;Out;key;0;2;Hex;UTF8;UTF8)"}).Id);
  EXPECT_EQ(host_.values["Out"], "F7BC83F430538424B13298E6AA6FB143EF4D59A14946175997479DBC2D1A3CD8");
  // The count is asserted first because the next check indexes the list.
  ASSERT_EQ(service_.targets().size(), 1u);
  EXPECT_EQ(service_.targets()[0],
            "/?UTYPE=HMAC_SHA&MSG=The+quick+brown+fox+jumps+over+the+lazy+dog&KEY=key&Length=256"
            "&ReturnType=Hex&MSGStyle=UTF8&SecretStyle=UTF8");
  // Default forms: the message is Base64 ("VGhlIHF1aWNr..." is the same sentence), answer in hex.
  ASSERT_TRUE(host_.RunScript({"JiaMiJieMi(" + util::Base64EncodeText("The quick brown fox jumps over the lazy dog") +
                               ";Out;key;0;1)"})
                  .Id);
  // SHA-1 gives 20 bytes, so 40 hex digits. The digest is that of the sentence itself, which shows
  // that the service decoded the Base64 message before hashing.
  EXPECT_EQ(host_.values["Out"], "DE7C9B85B8B78AA6BC8A7A36F70A90701C9DB4D9");
}

TEST_F(HmacCommand, ServiceErrorRepliesAreTheResult) {
  // The unknown form is sent on as it stands. The service answers with error text in an ordinary
  // reply, so the command succeeds and that text is stored.
  ASSERT_TRUE(host_.RunScript({"JiaMiJieMi(abc;Out;key;0;2;Octal;UTF8)"}).Id);
  EXPECT_EQ(host_.values["Out"], "ERROR: unknown ReturnType Octal");
}

TEST(HmacService, UnreachableOrSilentServiceFailsTheCommand) {
  // The checks below are EXPECTs, so a mismatch still reaches the last line, which restores these
  // settings.
  const FunctionSettings saved = GetFunctionSettings();
  testing::FuncFakeHost host;
  host.values = {{"Out", "kept"}};
  boost::asio::io_context ioc;
  int closedPort = 0;
  {
    // Port 0 asks the system for a free port. The acceptor closes at the end of this block, so
    // nothing listens there and the connection is refused.
    boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::address_v4::loopback(), 0});
    closedPort = a.local_endpoint().port();
  }
  SetFunctionSettings({closedPort, 2000});
  RResult r = host.RunScript({"JiaMiJieMi(abc;Out;key;0;2)"});
  EXPECT_FALSE(r.Id);
  EXPECT_NE(r.Info.find("HMAC service 127.0.0.1:" + std::to_string(closedPort) + ": connect"), std::string::npos)
      << r.Info;
  EXPECT_NE(r.Info.find(" Function : JiaMiJieMi(abc;Out;key;0;2):1"), std::string::npos) << r.Info;

  // A listener that never answers: the request ends at the time-out.
  boost::asio::ip::tcp::acceptor silent(ioc, {boost::asio::ip::address_v4::loopback(), 0});
  // The system completes connections to a listening socket without accept being called. Connecting
  // therefore succeeds and the time-out strikes while waiting for the reply, which the ": reply: "
  // text confirms.
  SetFunctionSettings({silent.local_endpoint().port(), 300});
  r = host.RunScript({"JiaMiJieMi(abc;Out;key;0;1)"});
  EXPECT_FALSE(r.Id);
  EXPECT_NE(r.Info.find(": reply: "), std::string::npos) << r.Info;
  // Neither failure touched the target: the value is written only after a successful request.
  EXPECT_EQ(host.values["Out"], "kept");
  SetFunctionSettings(saved);
}

TEST(HmacService, ErrorStatusesFailTheRequest) {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor acceptor(ioc, {boost::asio::ip::address_v4::loopback(), 0});
  // The request below blocks, so the server side needs its own thread. The acceptor already
  // listens, so it does not matter whether the client connects before accept is called.
  std::thread server([&] {
    boost::asio::ip::tcp::socket socket(ioc);
    acceptor.accept(socket);
    boost::asio::streambuf request;
    boost::system::error_code ec;
    // Reads to the blank line that ends the request headers. Closing a socket with unread data can
    // reset the connection and lose the reply.
    boost::asio::read_until(socket, request, "\r\n\r\n", ec);
    const std::string reply = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
    boost::asio::write(socket, boost::asio::buffer(reply), ec);
  });
  try {
    HttpGetLoopback(acceptor.local_endpoint().port(), "UTYPE=HMAC_SHA", 2000);
    ADD_FAILURE() << "no error for status 500";
  } catch (const std::runtime_error& e) {
    // The exception text is exactly the status line, without the headers.
    EXPECT_STREQ(e.what(), "HTTP/1.1 500 Internal Server Error");
  }
  // The thread uses ioc and acceptor by reference, so it must end before they go out of scope.
  server.join();
}

}  // namespace
}  // namespace torvan::logic
