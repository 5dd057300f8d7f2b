/*
 * Pins down the expression evaluator by tables of exact results and error texts, then by comparing
 * it with the slow reference evaluator on random input. Further tests cover numeric limits, the
 * number text passed between steps, and long or deeply nested expressions. The last tests run the
 * Calculated command through a fake host, which shows where results are written and how errors are
 * reported.
 */
#include "logic/calculate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "calculate_reference.h"
#include "func_fake_host.h"

namespace torvan::logic {
namespace {

// The expected value is text, so the number of decimals and a missing minus sign are checked too.
struct CalcCase {
  const char* expression;
  int decimals;
  const char* rounding;
  const char* expected;
};

class CalculateValues : public ::testing::TestWithParam<CalcCase> {};

TEST_P(CalculateValues, GivesTheFormattedResult) {
  const CalcCase& c = GetParam();
  EXPECT_EQ(Calculate(c.expression, c.decimals, c.rounding), c.expected) << c.expression;
}

// M is the remainder and D the quotient, cut toward zero: -7D2 is -3. They bind before *, so 2*3M2
// is 2*(3M2) = 2. 1/3 is carried on as 0.333333333333333; times 3 that is 0.999999999999999, which
// formats as 1.00. At 0 decimals the rule decides: "round" takes halves to the even number (2.5 to
// 2, 3.5 to 4), while "roundClassic" behaves like adding 0.5 and cutting off (-2.7 to -2.2 to -2).
// An unknown rule name still gives a result.
INSTANTIATE_TEST_SUITE_P(
    Table, CalculateValues,
    ::testing::Values(
        // precedence and grouping
        CalcCase{"1+2*3", 2, "round", "7.00"}, CalcCase{"(1+2)*3", 2, "round", "9.00"},
        CalcCase{"10-2-3", 2, "round", "5.00"}, CalcCase{"100/10/5", 2, "round", "2.00"},
        CalcCase{"2*3-10*2", 2, "round", "-14.00"}, CalcCase{"(1+2*3)*2", 2, "round", "14.00"},
        CalcCase{"((2))", 2, "round", "2.00"}, CalcCase{" 1 + 2 ", 2, "round", "3.00"},
        // remainder and quotient of whole numbers, before * and /
        CalcCase{"7M3", 2, "round", "1.00"}, CalcCase{"7D2", 2, "round", "3.00"},
        CalcCase{"2*3M2", 2, "round", "2.00"}, CalcCase{"-7M3", 2, "round", "-1.00"},
        CalcCase{"-7D2", 2, "round", "-3.00"}, CalcCase{"2147483647M2", 0, "round", "1"},
        CalcCase{"(7.5*2)M4", 0, "round", "3"},
        // signs
        CalcCase{"-5+2", 2, "round", "-3.00"}, CalcCase{"2*-3", 2, "round", "-6.00"},
        CalcCase{"5--3", 2, "round", "8.00"}, CalcCase{"5+-3", 2, "round", "2.00"},
        CalcCase{"2*(-5+3)", 2, "round", "-4.00"}, CalcCase{"(5)*2", 2, "round", "10.00"},
        CalcCase{"3-(1-2)", 2, "round", "4.00"}, CalcCase{"3+(1-2)", 2, "round", "2.00"},
        CalcCase{"1--2*3", 2, "round", "7.00"},
        // 15 significant digits between steps
        CalcCase{"1/3*3", 2, "round", "1.00"}, CalcCase{"1/3*3", 0, "round", "1"},
        CalcCase{"0.1+0.2", 17, "round", "0.30000000000000000"},
        CalcCase{"1/3", 20, "round", "0.33333333333333300000"},
        CalcCase{"0.00001*0.00001", 12, "round", "0.000000000100"},
        CalcCase{"99999999999999999*10", 0, "round", "1000000000000000000"},
        // fixed notation rounds half away from zero on the decimal digits
        CalcCase{"2.675", 2, "round", "2.68"}, CalcCase{"-2.675", 2, "round", "-2.68"},
        CalcCase{"9.995", 2, "round", "10.00"}, CalcCase{"-0.001", 2, "round", "0.00"},
        // the five rounding rules
        CalcCase{"2.5", 0, "round", "2"}, CalcCase{"2.5", 0, "roundClassic", "3"},
        CalcCase{"2.5", 0, "trunc", "2"}, CalcCase{"2.5", 0, "ceil", "3"},
        CalcCase{"2.5", 0, "floor", "2"}, CalcCase{"3.5", 0, "round", "4"},
        CalcCase{"-2.5", 0, "round", "-2"}, CalcCase{"-3.5", 0, "round", "-4"},
        CalcCase{"-2.5", 0, "roundClassic", "-2"}, CalcCase{"-2.7", 0, "roundClassic", "-2"},
        CalcCase{"-2.5", 0, "floor", "-3"}, CalcCase{"-2.5", 0, "ceil", "-2"},
        CalcCase{"-0.4", 0, "round", "0"}, CalcCase{"2.6", 0, "other", "3"}));

struct CalcErrorCase {
  const char* expression;
  std::string_view message;
};

class CalculateErrors : public ::testing::TestWithParam<CalcErrorCase> {};

TEST_P(CalculateErrors, RaisesTheMessageWithTheExpression) {
  const CalcErrorCase& c = GetParam();
  try {
    Calculate(c.expression, 2, "round");
    FAIL() << "no error for " << c.expression;
  } catch (const CalculateError& e) {
    // The message ends with the expression as it was passed in, spaces included.
    EXPECT_EQ(e.what(), std::string(c.message) + c.expression);
  }
}

// ")1(" has equal counts of both parentheses, so it passes the balance check and fails later as
// invalid. "7M-3" is invalid because a "-" after M or D is not a sign, which leaves M without a
// right operand. In "5---3" the first "-" subtracts and "--3" is no number. 2147483648 is one
// above the largest 32-bit integer that M accepts.
INSTANTIATE_TEST_SUITE_P(
    Table, CalculateErrors,
    ::testing::Values(
        CalcErrorCase{"1/0", kCalcDivisionByZeroMessage},
        CalcErrorCase{"1/(2-2)", kCalcDivisionByZeroMessage},
        CalcErrorCase{"1+(2", kCalcUnbalancedMessage}, CalcErrorCase{"1+ (2))", kCalcUnbalancedMessage},
        CalcErrorCase{"1+a", kCalcInvalidMessage}, CalcErrorCase{"", kCalcInvalidMessage},
        CalcErrorCase{"abc", kCalcInvalidMessage}, CalcErrorCase{"1e5", kCalcInvalidMessage},
        CalcErrorCase{"+3", kCalcInvalidMessage}, CalcErrorCase{"7M-3", kCalcInvalidMessage},
        CalcErrorCase{"7D-3", kCalcInvalidMessage}, CalcErrorCase{"7M0", kCalcInvalidMessage},
        CalcErrorCase{"7D0", kCalcInvalidMessage}, CalcErrorCase{"1.5M2", kCalcInvalidMessage},
        CalcErrorCase{"2147483648M2", kCalcInvalidMessage}, CalcErrorCase{")1(", kCalcInvalidMessage},
        CalcErrorCase{"1**2", kCalcInvalidMessage}, CalcErrorCase{"1.2.3+1", kCalcInvalidMessage},
        CalcErrorCase{"5---3", kCalcInvalidMessage}));

TEST(Calculate, ResultsBeyondTheDoubleRangeAreRefused) {
  // This is 1e300, which a double can hold. Its square, 1e600, is far above the limit of about
  // 1.8e308 and would become infinity.
  const std::string big = "1" + std::string(300, '0');
  EXPECT_THROW(Calculate(big + "*" + big, 2, "round"), CalculateError);
}

TEST(Calculate, TooManyDecimalsAreRefused) {
  EXPECT_THROW(Calculate("1", kMaxCalculateDecimals + 1, "round"), CalculateError);
  // A negative number of decimals is accepted and gives a whole number; the upper limit alone
  // raises an error.
  EXPECT_EQ(Calculate("1", -3, "round"), "1");
}

// An exponent would break the next step, since "e" is not part of the expression alphabet. Digits
// after the fifteenth become zeros: 123456789012345678 turns into 123456789012346000. Negative
// zero loses its sign.
TEST(FormatIntermediate, WritesFifteenDigitsWithoutExponent) {
  EXPECT_EQ(FormatIntermediate(1e20), "100000000000000000000");
  EXPECT_EQ(FormatIntermediate(1.5e-7), "0.00000015");
  EXPECT_EQ(FormatIntermediate(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(FormatIntermediate(123456789012345678.0), "123456789012346000");
  EXPECT_EQ(FormatIntermediate(-2.5), "-2.5");
  EXPECT_EQ(FormatIntermediate(-0.0), "0");
}

// Random texts over the expression alphabet give what the literal form of the rules gives: the
// same result or the same error.
std::string Outcome(std::string (*calc)(std::string_view, int, std::string_view), const std::string& e,
                    int decimals, const char* rule) {
  // Errors become text so that a failure can be compared like a result; the prefix keeps the two
  // apart. Other exception types are not caught and fail the test.
  try {
    return calc(e, decimals, rule);
  } catch (const CalculateError& error) {
    return std::string("error: ") + error.what();
  }
}

TEST(Calculate, AgreesWithTheLiteralRulesOnRandomInput) {
  // The longer tokens make sign chains, empty parentheses and numbers beyond 32 bits far more
  // frequent than single characters would.
  static const std::vector<std::string> kTokens = {
      "0", "1", "2", "3", "5", "7", "9", ".", "+", "-", "*", "/", "M", "D", "(", ")",
      "()", "a", " ", "+-", "--", "9999999999", "0.000001", "2147483648"};
  // The fixed seed makes a failing expression come back on the next run with the same standard
  // library.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::size_t> pick(0, kTokens.size() - 1);
  std::uniform_int_distribution<int> len(0, 30);
  for (int i = 0; i < 30000; ++i) {
    std::string e;
    for (int n = len(rng); n > 0; --n) e += kTokens[pick(rng)];
    // Even rounds use "floor" with 0 or 2 decimals, odd rounds "round" with 1 or 3, because both
    // choices derive from i.
    const char* rule = i % 2 ? "round" : "floor";
    ASSERT_EQ(Outcome(&Calculate, e, i % 4, rule), Outcome(&reference::ReferenceCalculate, e, i % 4, rule))
        << "expression: " << e;
  }
}

// Long texts take time in proportion to their length (the literal form needs minutes for these).
TEST(Calculate, LongTextsAreReducedWithoutRescanning) {
  // One leading 1 plus 100000 additions gives 100001.
  std::string sum = "1";
  for (int i = 0; i < 100000; ++i) sum += "+1";
  EXPECT_EQ(Calculate(sum, 0, "round"), "100001");
  // The innermost group is (1+1-1) = 1, and each level around it is again 1+1-1, so the result
  // stays 1 through 20000 levels.
  std::string nested;
  for (int i = 0; i < 20000; ++i) nested += "(1+";
  nested += "1";
  for (int i = 0; i < 20000; ++i) nested += "-1)";
  EXPECT_EQ(Calculate(nested, 0, "round"), "1");
}

TEST(Calculated, WritesTheSubstitutedResultIntoTheTarget) {
  testing::FuncFakeHost host;
  host.values = {{"A", "4"}, {"Out", ""}};
  // Without a third argument the result gets two decimals: 4*2.5 is written as "10.00".
  EXPECT_TRUE(host.RunScript({"Calculated(@A*2.5;Out)"}).Id);
  EXPECT_EQ(host.values["Out"], "10.00");
  EXPECT_TRUE(host.RunScript({"Calculated(7/2;Out;0;floor)"}).Id);
  EXPECT_EQ(host.values["Out"], "3");
  // A ShareValue target writes to the session slot and needs no control of that name.
  EXPECT_TRUE(host.RunScript({"Calculated(1/3;ShareValue[5];4)"}).Id);
  EXPECT_EQ(host.Session().ShareValue(5), "0.3333");
}

TEST(Calculated, ReportsErrorsThroughTheRun) {
  testing::FuncFakeHost host;
  host.values = {{"Out", "x"}};
  RResult r = host.RunScript({"Calculated(1+a;Out)"});
  EXPECT_FALSE(r.Id);
  // An error raised by the command gets the script line and its number appended; a missing target
  // gets the number alone.
  EXPECT_EQ(r.Info, "计算式有错误  1+a Function : Calculated(1+a;Out):1");
  r = host.RunScript({"Calculated(1;Missing)"});
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "没有找到数据存放控件Missing:1");
  r = host.RunScript({"Calculated(1;Out;x2)"});
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "'x2' is not a valid integer value Function : Calculated(1;Out;x2):1");
  // None of the failed runs has touched the target.
  EXPECT_EQ(host.values["Out"], "x");
}

}  // namespace
}  // namespace torvan::logic
