/*
 * Checks the condition language that filters memory tables. Condition texts are parsed against a
 * fixed field lookup, and the resulting filter is evaluated on one constant row; malformed texts
 * must raise an error that names a position. Parameterized tables hold most of the cases, and
 * separate tests cover nesting depth, long chains, short rows and the LIKE matcher. The lookup and
 * the row builder have to agree on the field order, because a filter finds its cell by the index
 * the lookup returned.
 */
#include "data/memtable/filter.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace torvan::data {
namespace {

// Fields of the rows below: BH, MC, JE (text), N (integer), BZ (text, null in some rows).
int Lookup(std::string_view name) {
  // The order must be that of the cells in MakeRow: N is index 3 and reads the fourth cell. A new
  // name also needs the loop bound raised.
  static const char* names[] = {"BH", "MC", "JE", "N", "BZ", "名称"};
  for (int i = 0; i < 6; ++i)
    if (util::SameText(names[i], name)) return i;
  // A negative index tells the parser that the field does not exist, which becomes the "not found"
  // error.
  return -1;
}

Row MakeRow(std::string bh, std::string mc, std::string je, std::int64_t n, std::optional<std::string> bz,
            std::string cn = "") {
  // One push for each name in Lookup, in the same order. A missing bz becomes a default CellValue,
  // which is the null cell.
  Row r;
  r.push_back(CellValue::text(std::move(bh)));
  r.push_back(CellValue::text(std::move(mc)));
  r.push_back(CellValue::text(std::move(je)));
  r.push_back(CellValue::integer(n));
  r.push_back(bz ? CellValue::text(*bz) : CellValue());
  r.push_back(CellValue::text(std::move(cn)));
  return r;
}

struct EvalCase {
  const char* condition;
  bool expected;
};

class FilterEval : public ::testing::TestWithParam<EvalCase> {};

// The row every case is evaluated against.
const Row& TheRow() {
  // Built once and shared by the cases. JE holds a number as text, N holds a real integer and BZ
  // is null, so the cases can compare across types.
  static const Row r = MakeRow("001", "O'Brien", "12.5", 7, std::nullopt, "苹果");
  return r;
}

TEST_P(FilterEval, MatchesTheRowAsExpected) {
  const auto& c = GetParam();
  Filter f = Filter::Parse(c.condition, Lookup);
  EXPECT_EQ(f.Matches(TheRow()), c.expected) << c.condition;
}

// Against a number, a text cell is compared by value if it reads as one: "12.5" > 12 is true. A
// text that does not, such as O'Brien, is not greater than 5 but does differ from it. Field names
// and keywords ignore letter case, values do not. In "BH='002' or BH='001' and N=7" the right-hand
// pair is true, which makes the whole true. For LIKE '0%1%' on "001", the first % takes the second
// 0 and the last one takes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterEval,
    ::testing::Values(
        EvalCase{"BH='001'", true}, EvalCase{"BH = '002'", false}, EvalCase{"bh='001'", true},
        EvalCase{"BH<>'001'", false}, EvalCase{"BH != '002'", true},
        EvalCase{"MC='O''Brien'", true},                        // doubled quote inside a literal
        EvalCase{"BH < '002' AND BH >= '001'", true}, EvalCase{"BH > '001'", false},
        EvalCase{"BH <= '001'", true},
        EvalCase{"JE > 12", true}, EvalCase{"JE > 12.5", false}, EvalCase{"JE >= 12.5", true},
        EvalCase{"JE = 12.50", true},                           // numbers compare by value
        EvalCase{"JE < -1", false}, EvalCase{"N = 7", true}, EvalCase{"N > 6.5", true},
        EvalCase{"N = '7'", true}, EvalCase{"MC > 5", false}, EvalCase{"MC <> 5", true},
        EvalCase{"JE > 1.", true}, EvalCase{"JE < 1e2", true}, EvalCase{"JE > .5", true},
        EvalCase{"1=1", true}, EvalCase{"1=2", false}, EvalCase{"'a'='a'", true},
        EvalCase{"BH='001' or BH='002'", true}, EvalCase{"BH='002' OR BH='003'", false},
        EvalCase{"not BH='001'", false}, EvalCase{"NOT (BH='002')", true},
        EvalCase{"not not BH='001'", true},
        EvalCase{"BH='002' or BH='001' and N=7", true},         // and binds tighter than or
        EvalCase{"(BH='002' or BH='001') and N=8", false},
        EvalCase{"BH='002' Or (BH='001' AnD (N=7 or N=8))", true},
        EvalCase{"MC like 'O%'", true}, EvalCase{"MC LIKE '%Bri%'", true},
        EvalCase{"MC like 'o%'", false},                        // letter case counts in values
        EvalCase{"MC like 'O_Brien'", true}, EvalCase{"MC not like 'X%'", true},
        EvalCase{"BH like '001'", true}, EvalCase{"BH like '%'", true}, EvalCase{"BH like '0%1%'", true},
        EvalCase{"名称 like '苹_'", true}, EvalCase{"名称 = '苹果'", true},
        EvalCase{"BZ is null", true}, EvalCase{"BZ IS NOT NULL", false}, EvalCase{"BH is null", false},
        EvalCase{"BZ = ''", true},                              // a null cell reads as empty text
        EvalCase{"BH in ('000','001')", true}, EvalCase{"BH not in ('000','001')", false},
        EvalCase{"N in (1, 7)", true},
        EvalCase{"[BH] = '001'", true}, EvalCase{"\"MC\" like 'O%'", true},
        EvalCase{"", true}, EvalCase{"   ", true}));

struct ErrorCase {
  const char* condition;
  std::size_t position;
  const char* fragment;  // part of the message
};

class FilterErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FilterErrors, NameThePositionAndWhatWasExpected) {
  const auto& c = GetParam();
  // Caught by hand because EXPECT_THROW would not let the test look at the position and the
  // message.
  try {
    Filter::Parse(c.condition, Lookup);
    // Without this a condition that parses would pass the test unnoticed.
    FAIL() << "parsed: " << c.condition;
  } catch (const FilterError& e) {
    EXPECT_EQ(e.position(), c.position) << c.condition << ": " << e.what();
    EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("position " + std::to_string(c.position)), std::string::npos)
        << e.what();
  }
}

// Positions start at 1, and the end of the text counts as one past the last character: "BH=" has
// three, so its error is at 4. An unterminated literal or bracket is reported where it opens, not
// where the text ends. In the case with Chinese names the second field stands at character 12,
// though its byte offset is larger.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterErrors,
    ::testing::Values(
        ErrorCase{"BH=", 4, "expected a field name, a quoted text or a number but found the end"},
        ErrorCase{"BH", 3, "expected a comparison"},
        ErrorCase{"BH='001' and", 13, "expected a field name"},
        ErrorCase{"(BH='001'", 10, "expected ')'"},
        ErrorCase{"BH='001')", 9, "expected 'and', 'or' or the end"},
        ErrorCase{"BH='001", 4, "unterminated text literal"},
        ErrorCase{"XX='1'", 1, "field 'XX' not found"},
        ErrorCase{"名称='1' and 名='2'", 12, "field '名' not found"},  // positions count characters
        ErrorCase{"BH is '1'", 7, "expected 'null' after 'is'"},
        ErrorCase{"BH ~ '1'", 4, "unexpected character '~'"},
        ErrorCase{"BH = -'1'", 7, "expected a number after '-'"},
        ErrorCase{"BH in '1'", 7, "expected '(' after 'in'"},
        ErrorCase{"BH not = '1'", 8, "expected 'like' or 'in' after 'not'"},
        ErrorCase{"BH = 12ab", 6, "a number runs into a name"},
        ErrorCase{"[BH = '1'", 1, "unterminated field name"},
        ErrorCase{"N = 1e400", 5, "number out of range"},
        ErrorCase{"and = 1", 1, "expected a field name"}));

TEST(Filter, NestingIsBoundedAndReportedNotCrashed) {
  // 200 open parentheses go beyond the bound, and the parser must throw instead of recursing on.
  std::string deep(200, '(');
  deep += "BH='001'" + std::string(200, ')');
  EXPECT_THROW(Filter::Parse(deep, Lookup), FilterError);
  // A chain of "not" nests just as parentheses do. Without a bound, 100000 levels of recursion
  // could exhaust the stack.
  std::string nots;
  for (int i = 0; i < 100000; ++i) nots += "not ";
  EXPECT_THROW(Filter::Parse(nots + "BH='001'", Lookup), FilterError);
  // Within the bound it works.
  std::string ok(kMaxFilterDepth - 1, '(');
  // kMaxFilterDepth - 1 parentheses around a comparison are still accepted, so this follows the
  // constant if it changes.
  ok += "BH='001'" + std::string(kMaxFilterDepth - 1, ')');
  EXPECT_TRUE(Filter::Parse(ok, Lookup).Matches(TheRow()));
}

// The 20001 terms with 'x' are false and only the last is true, so evaluation has to reach the end
// of the chain. Terms joined side by side must not count as nesting.
TEST(Filter, LongFlatChainsNeedNoDepth) {
  std::string chain = "BH='x'";
  for (int i = 0; i < 20000; ++i) chain += " or BH='x'";
  chain += " or BH='001'";
  EXPECT_TRUE(Filter::Parse(chain, Lookup).Matches(TheRow()));
}

TEST(Filter, ShortRowsReadMissingFieldsAsNull) {
  Filter f = Filter::Parse("BZ is null and BH = ''", Lookup);
  // The row has no cells at all: BZ reads as null, and BH reads as null too and so equals empty
  // text.
  EXPECT_TRUE(f.Matches(Row{}));
}

TEST(LikeMatch, WildcardsWithoutBacktrackingBlowUp) {
  EXPECT_TRUE(LikeMatch("", "%"));
  EXPECT_TRUE(LikeMatch("", ""));
  // "_" needs exactly one character, while "%" also accepts none.
  EXPECT_FALSE(LikeMatch("", "_"));
  EXPECT_TRUE(LikeMatch("abc", "a%c"));
  EXPECT_FALSE(LikeMatch("abcd", "a%c"));
  // The % first tries the "bc" at the second character, fails at the rest and has to move on to
  // the last "bc".
  EXPECT_TRUE(LikeMatch("abcbc", "%bc"));
  EXPECT_TRUE(LikeMatch("a%b", "a%b"));
  std::string text(5000, 'a');
  std::string pattern;
  // Fifty "%a" pieces can be placed in 5000 letters in a huge number of ways, and none helps
  // because the text has no b. A matcher that tried them all would in practice not finish.
  for (int i = 0; i < 50; ++i) pattern += "%a";
  pattern += "%b";
  EXPECT_FALSE(LikeMatch(text, pattern));
}

}  // namespace
}  // namespace torvan::data
