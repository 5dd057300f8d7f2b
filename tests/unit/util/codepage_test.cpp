/*
 * Checks conversions between UTF-8 and the ANSI code page, named code pages, UTF-16 and byte text,
 * where each character stands for one byte. Data that cannot be converted is replaced, while an
 * unknown code page name raises. The ANSI code page is process-wide, so the fixture puts the
 * default back after each test that may change it.
 */
#include "util/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace torvan::util {
namespace {

using namespace std::string_literals;

const std::string kFffd = "\xEF\xBF\xBD";

class AnsiCodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { SetAnsiCodePage(kDefaultAnsiCodePage); }
};

TEST_F(AnsiCodePageTest, DefaultIsGbk) {
  EXPECT_EQ(AnsiCodePage(), "GBK");
  // The literal is split because a hex escape takes in all hex digits that follow, and "abc" would
  // become part of \xC4.
  EXPECT_EQ(ToAnsi("中文abc"), "\xD6\xD0\xCE\xC4" "abc");
  EXPECT_EQ(FromAnsi("\xD6\xD0\xCE\xC4" "abc"), "中文abc");
  EXPECT_EQ(ToAnsi(""), "");
  EXPECT_EQ(FromAnsi(""), "");
}

TEST_F(AnsiCodePageTest, UnmappableAndInvalidInputIsReplaced) {
  // An unmappable character costs one "?" however many bytes it has, but invalid UTF-8 costs one
  // per byte. A zero byte is converted like the rest and does not end the text.
  const std::pair<std::string, std::string> toAnsi[] = {
      {"a\xF0\x9F\x98\x80" "b", "a?b"},  // emoji: not in GBK
      {"a\xFF" "b", "a?b"},              // invalid UTF-8
      {"\xE4\xB8", "??"},                // truncated UTF-8 at the end: one "?" per byte
      {"\0x"s, "\0x"s},
  };
  for (const auto& [in, out] : toAnsi) EXPECT_EQ(ToAnsi(in), out) << in;
  EXPECT_EQ(FromAnsi("a\xFF" "b"), "a" + kFffd + "b");
  EXPECT_EQ(FromAnsi("a\xD6"), "a" + kFffd);  // incomplete double-byte character
}

TEST_F(AnsiCodePageTest, CanBeChangedAndRejectsUnknownNames) {
  // A rejected name must leave the former code page in force.
  EXPECT_THROW(SetAnsiCodePage("NO-SUCH-CODE-PAGE"), CodecError);
  EXPECT_EQ(AnsiCodePage(), "GBK");
  SetAnsiCodePage("CP1252");
  EXPECT_EQ(ToAnsi("é€"), "\xE9\x80");
  EXPECT_EQ(FromAnsi("\xE9\x80"), "é€");
  EXPECT_EQ(ToAnsi("中"), "?");
}

TEST(CodePage, ExplicitCodePages) {
  // Two bytes and no more: no byte order mark is put in front.
  EXPECT_EQ(ToCodePage("中", "UTF-16BE"), "\x4E\x2D");
  EXPECT_EQ(FromCodePage("\x4E\x2D", "UTF-16BE"), "中");
  EXPECT_THROW(ToCodePage("x", "NO-SUCH"), CodecError);
}

TEST(CodePage, ConversionsWorkFromManyThreads) {
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread writes its own element of ok, so no lock is needed, and the counts are read
    // after the joins.
    threads.emplace_back([t, &ok] {
      for (int i = 0; i < 500; ++i) ok[t] += FromAnsi(ToAnsi("中文" + std::to_string(i))) == "中文" + std::to_string(i);
    });
  }
  for (auto& th : threads) th.join();
  for (int n : ok) EXPECT_EQ(n, 500);
}

TEST(Utf16, RoundTrips) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""},
      {"AB", u"AB"},
      {"中文", u"\u4E2D\u6587"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"\0a"s, u"\0a"s},
  };
  for (const auto& [utf8, utf16] : cases) {
    EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
    // The length counts UTF-16 units, so the emoji counts as 2.
    EXPECT_EQ(Utf16Length(utf8), utf16.size());
  }
}

TEST(Utf16, InvalidUtf8BecomesReplacementCharacters) {
  // Each bad byte gets its own U+FFFD, so a truncated two-byte rest gives two and not one.
  const std::pair<std::string, std::u16string> cases[] = {
      {"\xC0\x80", u"\xFFFD\xFFFD"},           // overlong
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},  // encoded surrogate
      {"\xE4\xB8", u"\xFFFD\xFFFD"},            // truncated
      {"a\x80" "b", u"a\xFFFD" "b"},            // stray continuation byte
      {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
  };
  for (const auto& [utf8, utf16] : cases) {
    EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
    EXPECT_FALSE(IsValidUtf8(utf8));
    EXPECT_EQ(SanitizeUtf8(utf8), Utf16ToUtf8(utf16));
  }
  // U+FFFD is itself valid, so text that was already mended passes the check.
  EXPECT_TRUE(IsValidUtf8("中" + kFffd));
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(u"\xD800"), kFffd);
  EXPECT_EQ(Utf16ToUtf8(u"a\xDC00" "b"), "a" + kFffd + "b");
  EXPECT_EQ(Utf16ToUtf8(u"\xDE00\xD83D"), kFffd + kFffd);  // wrong order
}

TEST(ByteText, ConvertsBetweenBytesAndCharacters) {
  EXPECT_EQ(ByteTextToUtf8("a\xE9\xFF\x00"s), "aé\xC3\xBF\0"s);
  EXPECT_EQ(Utf8ToByteText("aé\xC3\xBF"), "a\xE9\xFF");
  // A character above 255 keeps its low byte: U+4E2D -> 0x2D.
  EXPECT_EQ(Utf8ToByteText("中"), "\x2D");
  // Tells beforehand whether Utf8ToByteText would lose anything.
  EXPECT_TRUE(FitsByteText("aé\xC3\xBF"));
  EXPECT_FALSE(FitsByteText("a中"));
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Utf8ToByteText(ByteTextToUtf8(all)), all);
}

}  // namespace
}  // namespace torvan::util
