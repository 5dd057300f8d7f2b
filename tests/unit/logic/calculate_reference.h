#pragma once
// The evaluator's rules in their most literal form: the whole text is rescanned at every step.
// Slow on long texts, but easy to check against the rules; the tests and the fuzz target compare
// the evaluator with it.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "logic/calculate.h"

namespace torvan::logic::reference {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A "-" at the start or after "(", "*", "/" or "-" belongs to the number that follows it.
inline bool IsSignAt(const std::string& t, std::size_t i) {
  if (t[i] != '-') return false;
  if (i == 0) return true;
  const char p = t[i - 1];
  return p == '(' || p == '*' || p == '/' || p == '-';
}

// Binding strength of the operator at i; 0 when the character is no operator.
inline int PrecedenceAt(const std::string& t, std::size_t i) {
  switch (t[i]) {
    case 'M':
    case 'D':
      return 3;
    case '*':
    case '/':
      return 2;
    case '+':
      return 1;
    case '-':
      return IsSignAt(t, i) ? 0 : 1;
    default:
      return 0;
  }
}

inline bool InOperand(const std::string& t, std::size_t i) {
  return IsDigit(t[i]) || t[i] == '.' || IsSignAt(t, i);
}

// "+-" reads as "-" (also in chains such as "++-").
inline void NormaliseSigns(std::string& t) {
  if (t.find("+-") == std::string::npos) return;
  std::string out;
  out.reserve(t.size());
  for (char c : t) {
    if (c == '-') {
      while (!out.empty() && out.back() == '+') out.pop_back();
    }
    out.push_back(c);
  }
  t.swap(out);
}

// Optional "-", digits with at most one ".", at least one digit.
inline bool IsRealText(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  bool digit = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      digit = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

inline bool ParseReal(std::string_view s, double& value) {
  if (!IsRealText(s)) return false;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars reads "5." and ".5" like the classic conversions do.
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  return ec == std::errc() && ptr == last && std::isfinite(value);
}

inline bool ParseInt32(std::string_view s, std::int64_t& value) {
  std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  for (std::size_t k = i; k < s.size(); ++k)
    if (!IsDigit(s[k])) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

class Evaluator {
 public:
  explicit Evaluator(std::string_view original) : original_(original) {}

  [[noreturn]] void Invalid() const {
    throw CalculateError(std::string(kCalcInvalidMessage) + std::string(original_));
  }
  [[noreturn]] void DivisionByZero() const {
    throw CalculateError(std::string(kCalcDivisionByZeroMessage) + std::string(original_));
  }

  std::string Compute(std::string_view left, char op, std::string_view right) const {
    if (op == 'M' || op == 'D') {
      std::int64_t a = 0, b = 0;
      if (!ParseInt32(left, a) || !ParseInt32(right, b) || b == 0) Invalid();
      return std::to_string(op == 'M' ? a % b : a / b);
    }
    double a = 0, b = 0;
    if (!ParseReal(left, a) || !ParseReal(right, b)) Invalid();
    double r = 0;
    switch (op) {
      case '+':
        r = a + b;
        break;
      case '-':
        r = a - b;
        break;
      case '*':
        r = a * b;
        break;
      default:
        if (b == 0) DivisionByZero();
        r = a / b;
        break;
    }
    if (!std::isfinite(r)) Invalid();
    return FormatIntermediate(r);
  }

  // Computes the operator at op with the number runs beside it, within [lo, hi).
  void ApplyAt(std::string& t, std::size_t op, std::size_t lo, std::size_t hi) const {
    std::size_t l = op;
    while (l > lo && InOperand(t, l - 1)) --l;
    std::size_t r = op + 1;
    while (r < hi && InOperand(t, r)) ++r;
    const std::string result = Compute(std::string_view(t).substr(l, op - l), t[op],
                                       std::string_view(t).substr(op + 1, r - op - 1));
    t.replace(l, r - l, result);
  }

 private:
  std::string_view original_;
};

struct OperatorScan {
  std::size_t count = 0;
  std::size_t best = std::string::npos;
};

inline OperatorScan ScanOperators(const std::string& t, std::size_t lo, std::size_t hi) {
  OperatorScan s;
  int bestPrec = 0;
  for (std::size_t i = lo; i < hi; ++i) {
    const int p = PrecedenceAt(t, i);
    if (p == 0) continue;
    ++s.count;
    if (p > bestPrec) {
      bestPrec = p;
      s.best = i;
    }
  }
  return s;
}


inline std::string ReferenceCalculate(std::string_view expression, int decimals, std::string_view rounding) {
  const Evaluator ev(expression);
  std::string t;
  t.reserve(expression.size());
  std::size_t open = 0, close = 0;
  for (char c : expression) {
    if (c == ' ') continue;
    if (c == '(') ++open;
    if (c == ')') ++close;
    t.push_back(c);
  }
  if (open != close)
    throw CalculateError(std::string(kCalcUnbalancedMessage) + std::string(expression));
  if (decimals > kMaxCalculateDecimals) ev.Invalid();

  // Every step removes an operator or a pair of parentheses, so the text's length bounds the
  // steps; the guard only makes that bound explicit.
  const std::size_t maxSteps = t.size() + 16;
  for (std::size_t step = 0;; ++step) {
    if (step > maxSteps) ev.Invalid();
    NormaliseSigns(t);
    const std::size_t rp = t.find(')');
    if (rp != std::string::npos) {
      const std::size_t lp = rp == 0 ? std::string::npos : t.rfind('(', rp - 1);
      if (lp == std::string::npos) ev.Invalid();
      const OperatorScan s = ScanOperators(t, lp + 1, rp);
      if (s.count == 0) {
        t.replace(lp, rp - lp + 1, t.substr(lp + 1, rp - lp - 1));
      } else if (s.count == 1) {
        // The whole group is the operation; its parentheses go with it.
        const std::string result =
            ev.Compute(std::string_view(t).substr(lp + 1, s.best - lp - 1), t[s.best],
                       std::string_view(t).substr(s.best + 1, rp - s.best - 1));
        t.replace(lp, rp - lp + 1, result);
      } else {
        ev.ApplyAt(t, s.best, lp + 1, rp);
      }
      continue;
    }
    const OperatorScan s = ScanOperators(t, 0, t.size());
    if (s.count == 0) break;
    ev.ApplyAt(t, s.best, 0, t.size());
  }

  if (!IsRealText(t)) ev.Invalid();
  // A lone number: the evaluator only formats it.
  return Calculate(t, decimals, rounding);
}

}  // namespace torvan::logic::reference
