// Fuzzes the arithmetic evaluator: every input ends (the rewriting is bounded) with a result in
// the promised format or a CalculateError; nothing else escapes; short inputs give what the
// literal form of the rules gives. The first byte picks the number of decimals and the rounding
// rule, the rest is the expression.
#include <string>

#include "fuzz_support.h"
#include "logic/calculate.h"
#include "unit/logic/calculate_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvan::logic;
  if (size == 0) return 0;
  static constexpr const char* kRules[] = {"round", "roundClassic", "trunc", "ceil", "floor", "other"};
  const int decimals = data[0] % 24 - 2;
  const char* rule = kRules[(data[0] / 24) % 6];
  const std::string_view expression = torvan::fuzz::AsText(data + 1, size - 1);
  std::string result;
  std::string error;
  try {
    result = Calculate(expression, decimals, rule);
  } catch (const CalculateError& e) {
    error = e.what();
  }
  // The literal form rescans the whole text at every step: keep it to short inputs.
  if (expression.size() <= 256) {
    std::string refResult;
    std::string refError;
    try {
      refResult = reference::ReferenceCalculate(expression, decimals, rule);
    } catch (const CalculateError& e) {
      refError = e.what();
    }
    torvan::fuzz::Check(result == refResult && error == refError, "same outcome as the literal rules");
  }
  if (!error.empty()) return 0;
  std::size_t i = result.starts_with('-') ? 1 : 0;
  std::size_t digits = 0;
  while (i < result.size() && result[i] >= '0' && result[i] <= '9') ++i, ++digits;
  torvan::fuzz::Check(digits > 0, "result starts with a digit");
  if (decimals > 0) {
    torvan::fuzz::Check(i < result.size() && result[i] == '.', "fixed result has a point");
    torvan::fuzz::Check(result.size() - i - 1 == static_cast<std::size_t>(decimals), "exactly the decimals");
    for (std::size_t k = i + 1; k < result.size(); ++k)
      torvan::fuzz::Check(result[k] >= '0' && result[k] <= '9', "fraction digits");
  } else {
    torvan::fuzz::Check(i == result.size(), "integer result");
  }
  if (result.starts_with('-'))
    torvan::fuzz::Check(result.find_first_of("123456789") != std::string::npos, "no negative zero");
  // The result is a number the evaluator reads back unchanged.
  torvan::fuzz::Check(Calculate(result, decimals, rule) == result, "result reads back");
  return 0;
}
