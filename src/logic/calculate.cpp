#include "logic/calculate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace torvan::logic {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The expression text with a gap at the last edit. Each step edits close to where the previous
// one did, so moving the gap is cheap and no step copies the whole text.
class GapText {
 public:
  explicit GapText(std::string text)
      : buf_(std::move(text)), gapStart_(buf_.size()), gapEnd_(buf_.size()) {}

  std::size_t size() const { return buf_.size() - (gapEnd_ - gapStart_); }
  char operator[](std::size_t i) const {
    return i < gapStart_ ? buf_[i] : buf_[i + (gapEnd_ - gapStart_)];
  }
  std::string substr(std::size_t pos, std::size_t n) const {
    std::string out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) out.push_back((*this)[pos + k]);
    return out;
  }
  std::size_t find(char c, std::size_t from) const {
    for (std::size_t i = from, n = size(); i < n; ++i)
      if ((*this)[i] == c) return i;
    return std::string::npos;
  }
  // Last c before position `before`.
  std::size_t rfind(char c, std::size_t before) const {
    while (before > 0)
      if ((*this)[--before] == c) return before;
    return std::string::npos;
  }
  void replace(std::size_t pos, std::size_t n, std::string_view s) {
    moveGap(pos);
    gapEnd_ += n;
    if (gapEnd_ - gapStart_ < s.size()) grow(s.size());
    std::memcpy(buf_.data() + gapStart_, s.data(), s.size());
    gapStart_ += s.size();
  }
  std::string str() const { return substr(0, size()); }

 private:
  void moveGap(std::size_t pos) {
    if (pos < gapStart_) {
      const std::size_t n = gapStart_ - pos;
      std::memmove(buf_.data() + gapEnd_ - n, buf_.data() + pos, n);
      gapStart_ -= n;
      gapEnd_ -= n;
    } else if (pos > gapStart_) {
      const std::size_t n = pos - gapStart_;
      std::memmove(buf_.data() + gapStart_, buf_.data() + gapEnd_, n);
      gapStart_ += n;
      gapEnd_ += n;
    }
  }
  void grow(std::size_t need) {
    const std::size_t extra = std::max(need, buf_.size() / 2 + 64);
    buf_.insert(gapEnd_, extra, '\0');
    gapEnd_ += extra;
  }

  std::string buf_;
  std::size_t gapStart_;
  std::size_t gapEnd_;
};

// A "-" at the start or after "(", "*", "/" or "-" belongs to the number that follows it.
bool IsSignAt(const GapText& t, std::size_t i) {
  if (t[i] != '-') return false;
  if (i == 0) return true;
  const char p = t[i - 1];
  return p == '(' || p == '*' || p == '/' || p == '-';
}

// Binding strength of the operator at i; 0 when the character is no operator.
int PrecedenceAt(const GapText& t, std::size_t i) {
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

bool InOperand(const GapText& t, std::size_t i) {
  const char c = t[i];
  return IsDigit(c) || c == '.' || IsSignAt(t, i);
}

// "+-" reads as "-" (also in chains such as "++-").
void NormaliseSigns(std::string& t) {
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
bool IsRealText(std::string_view s) {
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

bool ParseReal(std::string_view s, double& value) {
  if (!IsRealText(s)) return false;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars reads "5." and ".5" like the classic conversions do.
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  return ec == std::errc() && ptr == last && std::isfinite(value);
}

bool ParseInt32(std::string_view s, std::int64_t& value) {
  std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  for (std::size_t k = i; k < s.size(); ++k)
    if (!IsDigit(s[k])) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// The value rounded to 15 significant digits as digits (no trailing zeros) and the decimal
// exponent of the first digit; zero gives "0" and exponent 0.
struct Decimal15 {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

Decimal15 ToDecimal15(double v) {
  Decimal15 d;
  if (v == 0) {
    d.digits = "0";
    return d;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; *p != 'e' && *p != '\0'; ++p)
    if (IsDigit(*p)) d.digits.push_back(*p);
  if (*p == 'e') d.exponent = std::atoi(p + 1);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Integer and fraction digits of a decimal in fixed notation.
void FixedParts(const Decimal15& d, std::string& intPart, std::string& fracPart) {
  if (d.exponent >= 0) {
    const std::size_t n = static_cast<std::size_t>(d.exponent) + 1;
    intPart = d.digits.substr(0, n);
    if (intPart.size() < n) intPart.append(n - intPart.size(), '0');
    fracPart = d.digits.size() > n ? d.digits.substr(n) : std::string();
  } else {
    intPart = "0";
    fracPart = std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  }
}

std::string FixedWithDecimals(double v, int decimals) {
  const Decimal15 d = ToDecimal15(v);
  std::string intPart, fracPart;
  FixedParts(d, intPart, fracPart);
  const std::size_t keep = static_cast<std::size_t>(decimals);
  bool roundUp = false;
  if (fracPart.size() > keep) {
    roundUp = fracPart[keep] >= '5';
    fracPart.resize(keep);
  } else {
    fracPart.append(keep - fracPart.size(), '0');
  }
  std::string all = intPart + fracPart;
  if (roundUp) {
    // Half away from zero: the magnitude goes up, the sign stays.
    std::size_t i = all.size();
    while (i > 0) {
      --i;
      if (all[i] == '9') {
        all[i] = '0';
      } else {
        ++all[i];
        break;
      }
      if (i == 0) all.insert(all.begin(), '1');
    }
  }
  std::string ip = all.substr(0, all.size() - keep);
  const std::string fp = all.substr(all.size() - keep);
  const std::size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  const bool zero = all.find_first_not_of('0') == std::string::npos;
  return (d.negative && !zero ? "-" : "") + ip + "." + fp;
}

double RoundByRule(double v, std::string_view rule) {
  if (rule == "trunc") return std::trunc(v);
  if (rule == "ceil") return std::ceil(v);
  if (rule == "floor") return std::floor(v);
  if (rule == "roundClassic") {
    // The fraction of a negative number is negative, so negatives are only truncated.
    const double t = std::trunc(v);
    return (v - t >= 0.5) ? t + 1 : t;
  }
  // "round" and unknown names: nearest, ties to even.
  const double f = std::floor(v);
  const double diff = v - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

std::string IntegerText(double r) {
  if (r == 0) return "0";
  if (std::fabs(r) < 9.0e18) return std::to_string(static_cast<std::int64_t>(r));
  return FormatIntermediate(r);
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

 private:
  std::string_view original_;
};

// The rewriting loop. Invariant of the operator search within a range [lo, hi): no operator
// binds tighter than `level_`, and none of that level lies before `hint_`. A step only removes
// operators (or turns a "+" into a sign), except that a result's "-" may become a "-" operator
// where the written number starts, so the invariant holds from the start of the written number.
class Rewriter {
 public:
  Rewriter(std::string text, const Evaluator& ev)
      : t_(std::move(text)), ev_(ev), maxSteps_(t_.size() + 16) {}

  std::string Reduce() {
    std::size_t searchFrom = 0;
    for (;;) {
      const std::size_t rp = t_.find(')', searchFrom);
      if (rp == std::string::npos) break;
      const std::size_t lp = t_.rfind('(', rp);
      if (lp == std::string::npos) ev_.Invalid();
      searchFrom = ReduceGroup(lp, rp);
    }
    ResetLevel(0);
    for (;;) {
      Step();
      const std::size_t op = FindBest(0, t_.size());
      if (op == std::string::npos) break;
      ApplyAt(op, 0, t_.size());
    }
    return t_.str();
  }

 private:
  void Step() {
    // Every step removes an operator or a pair of parentheses, so the text's length bounds the
    // steps; the guard makes that bound explicit.
    if (++steps_ > maxSteps_) ev_.Invalid();
  }

  void ResetLevel(std::size_t lo) {
    level_ = 3;
    hint_ = lo;
  }

  // The leftmost operator of the highest level in [lo, hi), or npos.
  std::size_t FindBest(std::size_t lo, std::size_t hi) {
    for (;;) {
      for (std::size_t i = hint_; i < hi; ++i)
        if (PrecedenceAt(t_, i) == level_) return hint_ = i;
      if (level_ == 1) return std::string::npos;
      --level_;
      hint_ = lo;
    }
  }

  // Writes s in place of [l, r); a "-" that now follows "+" (the written number's sign, or the
  // text after an empty group) takes the "+" (and any before it) away. Returns the position
  // where the written text now starts.
  std::size_t Write(std::size_t l, std::size_t r, const std::string& s) {
    t_.replace(l, r - l, s);
    if (l < t_.size() && t_[l] == '-') {
      std::size_t k = l;
      while (k > 0 && t_[k - 1] == '+') --k;
      if (k < l) t_.replace(k, l - k, "");
      return k;
    }
    return l;
  }

  // Computes the operator at op with the number runs beside it within [lo, hi); returns the
  // change of the text's length.
  std::ptrdiff_t ApplyAt(std::size_t op, std::size_t lo, std::size_t hi) {
    std::size_t l = op;
    while (l > lo && InOperand(t_, l - 1)) --l;
    std::size_t r = op + 1;
    while (r < hi && InOperand(t_, r)) ++r;
    const std::string result = ev_.Compute(t_.substr(l, op - l), t_[op], t_.substr(op + 1, r - op - 1));
    const std::size_t before = t_.size();
    const std::size_t at = Write(l, r, result);
    hint_ = at > lo ? at - 1 : lo;
    return static_cast<std::ptrdiff_t>(t_.size()) - static_cast<std::ptrdiff_t>(before);
  }

  // Reduces the innermost group [lp, rp] until it is gone; returns where the next ")" may be.
  std::size_t ReduceGroup(std::size_t lp, std::size_t rp) {
    const std::size_t lo = lp + 1;
    ResetLevel(lo);
    for (;;) {
      Step();
      std::size_t count = 0;
      std::size_t first = std::string::npos;
      for (std::size_t i = lo; i < rp && count < 2; ++i) {
        if (PrecedenceAt(t_, i) == 0) continue;
        if (count++ == 0) first = i;
      }
      if (count == 0) return Write(lp, rp + 1, t_.substr(lo, rp - lo));
      if (count == 1) {
        // The whole group is the operation; its parentheses go with it.
        return Write(lp, rp + 1,
                     ev_.Compute(t_.substr(lo, first - lo), t_[first], t_.substr(first + 1, rp - first - 1)));
      }
      const std::size_t op = FindBest(lo, rp);
      rp = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(rp) + ApplyAt(op, lo, rp));
    }
  }

  GapText t_;
  const Evaluator& ev_;
  std::size_t maxSteps_;
  std::size_t steps_ = 0;
  int level_ = 3;
  std::size_t hint_ = 0;
};

}  // namespace

std::string FormatIntermediate(double value) {
  const Decimal15 d = ToDecimal15(value);
  if (d.digits == "0") return "0";
  std::string intPart, fracPart;
  FixedParts(d, intPart, fracPart);
  std::string out = d.negative ? "-" : "";
  out += intPart;
  if (!fracPart.empty()) out += "." + fracPart;
  return out;
}

std::string Calculate(std::string_view expression, int decimals, std::string_view rounding) {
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

  NormaliseSigns(t);
  t = Rewriter(std::move(t), ev).Reduce();

  double v = 0;
  if (!ParseReal(t, v)) ev.Invalid();
  if (decimals > 0) return FixedWithDecimals(v, decimals);
  // The integer rules see the value as the rewriting carries it: 15 significant digits.
  double v15 = 0;
  ParseReal(FormatIntermediate(v), v15);
  return IntegerText(RoundByRule(v15, rounding));
}

}  // namespace torvan::logic
