#pragma once
// The arithmetic evaluator of scripts. An expression is evaluated by rewriting its text: one binary
// operation at a time is computed and written back as a number (at most 15 significant digits),
// until a single number is left; that number is then formatted.
//
// Syntax: numbers (digits, optional "." and fraction), "+", "-", "*", "/", "M" (remainder of whole
// numbers, sign of the left operand) and "D" (quotient of whole numbers, truncated), parentheses.
// "M" and "D" bind tightest, then "*" "/", then "+" "-"; left to right within a level. A "-" at the
// start or after "(", "*", "/" or "-" is a sign; "+-" reads as "-".

#include <stdexcept>
#include <string>
#include <string_view>

namespace torvan::logic {

class CommandTable;
class Run;

// Raised for every expression the evaluator refuses; the message is the user-facing text.
class CalculateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kCalcUnbalancedMessage = "表达式有错误,系统计算终止  ";
inline constexpr std::string_view kCalcDivisionByZeroMessage = "除数不能为零,系统计算终止  ";
inline constexpr std::string_view kCalcInvalidMessage = "计算式有错误  ";

// More decimals than this are refused (the output would only be padding).
inline constexpr int kMaxCalculateDecimals = 1000;

// Evaluates the expression and formats the result: decimals > 0 gives fixed notation with that
// many digits (half away from zero); decimals <= 0 gives an integer by the rounding rule "round"
// (ties to even), "roundClassic", "trunc", "ceil" or "floor" (any other name: "round").
// Throws CalculateError with one of the three messages above followed by the expression.
// Never loops forever: the number of rewriting steps is bounded by the length of the text, and
// the work grows in proportion to the length for the usual left-to-right expressions.
std::string Calculate(std::string_view expression, int decimals, std::string_view rounding);

// One rewriting result written back into the text: general decimal notation with at most 15
// significant digits, never an exponent, no trailing zeros, "0" for zero.
std::string FormatIntermediate(double value);

// The Calculated command (func_calculated.cpp).
void Cmd_Calculated(Run& run, std::string_view text);

// Binds the row of Calculated.
void BindCalculateCommands(CommandTable& table);

}  // namespace torvan::logic
