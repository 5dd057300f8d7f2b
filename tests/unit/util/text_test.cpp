/*
 * Checks trimming, ASCII case-insensitive comparison, and number parsing that returns a default
 * instead of failing. Bytes outside ASCII must pass through untouched, which the Chinese samples
 * cover.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace torvan::util {
namespace {

TEST(Text, TrimRemovesControlCharactersAndBlanks) {
  // The literal is split because \x01 followed directly by a would be read as one longer hex
  // escape.
  EXPECT_EQ(Trim(" \t\x01" "a b\r\n\x08"), "a b");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim("中文 "), "中文");
}

TEST(Text, CaseFoldingIsAsciiOnly) {
  EXPECT_TRUE(SameText("<Control_A>", "<control_a>"));
  EXPECT_FALSE(SameText("ab", "abc"));
  EXPECT_TRUE(SameText("中A", "中a"));
  EXPECT_EQ(FindText("xxABcd", "abC"), 2u);
  EXPECT_TRUE(StartsWithText("ExecLogical(", "execlogical"));
}

struct IntCase {
  std::string text;
  int expected;
};

class StrToIntDefCases : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntDefCases, FallsBackToDefault) {
  // The default is -7 because no case parses to it, so a fallback cannot be mistaken for a parsed
  // number.
  EXPECT_EQ(StrToIntDef(GetParam().text, -7), GetParam().expected) << GetParam().text;
}

// Blanks around a number are accepted and $ introduces hexadecimal, so $1F is 31. Trailing
// characters and values too large for an int give the default.
INSTANTIATE_TEST_SUITE_P(Cases, StrToIntDefCases,
                         ::testing::Values(IntCase{"12", 12}, IntCase{" -3 ", -3}, IntCase{"+4", 4},
                                           IntCase{"$1F", 31}, IntCase{"", -7}, IntCase{"1.5", -7},
                                           IntCase{"12a", -7}, IntCase{"99999999999", -7},
                                           IntCase{"-", -7}));

TEST(Text, StrToFloatDef) {
  EXPECT_DOUBLE_EQ(StrToFloatDef("1.25", 0), 1.25);
  EXPECT_DOUBLE_EQ(StrToFloatDef("-2e3", 0), -2000);
  // The word nan gives the default, so a caller does not receive a NaN from it.
  EXPECT_DOUBLE_EQ(StrToFloatDef("nan", 9), 9);
  EXPECT_DOUBLE_EQ(StrToFloatDef("1,5", 9), 9);
}

}  // namespace
}  // namespace torvan::util
