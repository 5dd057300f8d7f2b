/*
 * Reads the local clock, formats and parses date and time texts, and does calendar arithmetic on
 * wall-clock values that carry no time zone. Most arithmetic turns a DateTime into milliseconds
 * since 1970 and back, and the way back clamps to years 1 to 9999. Parsers take the field order
 * and separators from the process-wide formats, which one mutex guards, and pass their fields
 * through one validity check. Each parser moves its position only on success, so the public
 * functions can refuse texts with anything left over.
 */
#include "util/datetime.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace torvan::util {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Days from the serial zero 1899-12-30 to 1970-01-01.
constexpr std::int64_t kSerialEpochOffset = 25'569;

// Guards both format strings and is not recursive, so ShortDateFormat() and TimeFormat() must not
// be called while it is held.
std::mutex& formatMutex() {
  static std::mutex m;
  return m;
}
std::string& shortDateFormat() {
  static std::string f(kDefaultShortDateFormat);
  return f;
}
std::string& timeFormat() {
  static std::string f(kDefaultTimeFormat);
  return f;
}

// Rounds towards minus infinity, where plain division rounds towards zero: -1 / 1000 gives -1
// instead of 0. Moments before 1970 depend on this.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Month and day are not checked here, so the caller must pass a real date.
std::int64_t daysFromCivil(int y, int m, int d) {
  using namespace std::chrono;
  return sys_days(year(y) / month(static_cast<unsigned>(m)) / day(static_cast<unsigned>(d)))
      .time_since_epoch()
      .count();
}

// Milliseconds since 1970-01-01 00:00 of the wall-clock value.
std::int64_t toMs(const DateTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * kMsPerDay +
         ((t.hour * 60 + t.minute) * 60 + t.second) * std::int64_t{1000} + t.millisecond;
}

// Milliseconds of 0001-01-01 00:00:00.000 and 9999-12-31 23:59:59.999, the range of DateTime.
constexpr std::int64_t kMinMs = -62'135'596'800'000;
constexpr std::int64_t kMaxMs = 253'402'300'799'999;

DateTime fromMs(std::int64_t ms) {
  using namespace std::chrono;
  // Arithmetic past the calendar's range stops at its first or last moment.
  ms = std::clamp(ms, kMinMs, kMaxMs);
  // Flooring keeps the rest between 0 and 86,399,999. For -1 ms the day is -1 and the rest
  // 86,399,999, which is 1969-12-31 23:59:59.999.
  const std::int64_t days = floorDiv(ms, kMsPerDay);
  std::int64_t rest = ms - days * kMsPerDay;
  const year_month_day ymd{sys_days(std::chrono::days(days))};
  DateTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  t.second = static_cast<int>(rest % 60);
  rest /= 60;
  t.minute = static_cast<int>(rest % 60);
  t.hour = static_cast<int>(rest / 60);
  return t;
}

// Keeps day counts within years 1-9999 (and NaN at 0) so that conversions never overflow.
double clampSerialDays(double days) {
  // The calendar spans 3,652,059 days, so this limit still lets AddDays cross all of it, while the
  // product with kMsPerDay stays well inside 64 bits. The exact range is enforced later by fromMs.
  constexpr double kLimit = 3'700'000.0;
  if (std::isnan(days)) return 0.0;
  return days < -kLimit ? -kLimit : days > kLimit ? kLimit : days;
}

void appendNumber(std::string& out, int v, int width) {
  // The sign does not count towards the width: -5 with width 2 gives "-05".
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (v < 0) out += '-';
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  out += digits;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Control characters count as blank. Without the cast, bytes above 127 could be negative and be
// trimmed as well.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view trimView(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Reads a run of digits at pos; returns its value and length (0 when none).
struct Number {
  int value = 0;
  int length = 0;
};
// The limit of nine digits keeps the value within int; further digits stay unread and make the
// callers' checks fail.
Number readNumber(std::string_view s, std::size_t& pos, int maxDigits = 9) {
  Number n;
  while (pos < s.size() && isDigit(s[pos]) && n.length < maxDigits) {
    n.value = n.value * 10 + (s[pos] - '0');
    ++n.length;
    ++pos;
  }
  return n;
}

// The order of year, month and day in a date format, and its separator character.
struct DateLayout {
  char order[3] = {'y', 'M', 'd'};
  char separator = '-';
};

DateLayout layoutOf(std::string_view format) {
  DateLayout layout;
  int n = 0;
  bool sepFound = false;
  char seen[3] = {};
  for (char c : format) {
    if (c == 'y' || c == 'M' || c == 'd') {
      bool already = false;
      for (int i = 0; i < n; ++i) already = already || seen[i] == c;
      // Only the first appearance of a field counts, so "dd/MM/yyyy" gives the order d, M, y.
      if (!already && n < 3) seen[n++] = c;
    } else if (!sepFound && !isLetter(c) && c != '\'' && c != '"' && !isBlank(c)) {
      layout.separator = c;
      sepFound = true;
    }
  }
  // A format that lacks one of the three fields falls back to year, month, day, though a separator
  // found in it is kept.
  if (n == 3) std::copy(seen, seen + 3, layout.order);
  return layout;
}

// Goes by the digits typed, not the value: "024" means year 24, while "24" is placed in the
// window.
int expandYear(const Number& y) {
  if (y.length > 2) return y.value;
  // Two-digit years fall in the window of 50 years before to 49 years after the current year.
  const int threshold = Now().year - 50;
  // If the current year is 2025 the threshold is 1975: 80 gives 1980, while 30 gives 1930, which
  // is too early and becomes 2030.
  int full = threshold / 100 * 100 + y.value;
  if (full < threshold) full += 100;
  return full;
}

bool isDateSeparator(char c, char configured) { return c == configured || c == '-' || c == '/' || c == '.'; }

// Parses a date at the start of s; pos is left after it.
std::optional<DateTime> parseDate(std::string_view s, std::size_t& pos) {
  const DateLayout layout = layoutOf(ShortDateFormat());
  Number parts[3];
  int count = 0;
  std::size_t p = pos;
  parts[count] = readNumber(s, p);
  if (parts[count].length == 0) return std::nullopt;
  ++count;
  // A separator is taken only when a digit follows, so in "2024-05-" the last "-" stays unread and
  // the public parsers refuse the text.
  while (count < 3 && p + 1 < s.size() && isDateSeparator(s[p], layout.separator) && isDigit(s[p + 1])) {
    ++p;
    parts[count++] = readNumber(s, p);
  }
  int y = 0, m = 0, d = 0;
  if (count == 1) {
    // A lone number must be eight digits in the order year, month, day, whatever the format says:
    // 20240506 is 2024-05-06.
    if (parts[0].length != 8) return std::nullopt;
    y = parts[0].value / 10000;
    m = parts[0].value / 100 % 100;
    d = parts[0].value % 100;
  } else {
    int idx = 0;
    bool hasYear = count == 3;
    // Two parts are month and day in the order of the format, and the year is the current one:
    // "5/12" under d, M, y is 5 December.
    y = Now().year;
    for (char field : layout.order) {
      if (field == 'y' && !hasYear) continue;
      const Number& n = parts[idx++];
      if (field == 'y') {
        if (n.length > 4) return std::nullopt;
        y = expandYear(n);
      } else {
        if (n.length > 2) return std::nullopt;
        (field == 'M' ? m : d) = n.value;
      }
    }
  }
  // Refuses impossible dates such as 30 February.
  auto t = TryEncodeDateTime(y, m, d);
  if (t) pos = p;
  return t;
}

// The word must be given in upper case, since only the text is folded.
bool matchWord(std::string_view s, std::size_t pos, std::string_view word) {
  if (pos + word.size() > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = s[pos + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

// Parses a time at the start of s; pos is left after it.
std::optional<DateTime> parseTime(std::string_view s, std::size_t& pos) {
  // The separator is the first character of the time format that is no letter, quote or blank; ":"
  // is accepted besides it.
  char sep = ':';
  for (char c : TimeFormat()) {
    if (!isLetter(c) && c != '\'' && c != '"' && !isBlank(c)) {
      sep = c;
      break;
    }
  }
  auto isSep = [&](char c) { return c == sep || c == ':'; };
  std::size_t p = pos;
  const Number h = readNumber(s, p);
  // Hour and minute are both required, so a lone number is never a time.
  if (h.length == 0 || h.length > 2 || p + 1 >= s.size() || !isSep(s[p]) || !isDigit(s[p + 1])) return std::nullopt;
  ++p;
  const Number mi = readNumber(s, p);
  Number sec;
  int ms = 0;
  if (p + 1 < s.size() && isSep(s[p]) && isDigit(s[p + 1])) {
    ++p;
    sec = readNumber(s, p);
    if (p + 1 < s.size() && (s[p] == '.' || s[p] == ',') && isDigit(s[p + 1])) {
      ++p;
      // Fractions of any length: the first three digits are the milliseconds.
      int digits = 0;
      while (p < s.size() && isDigit(s[p])) {
        // Digits after the third are dropped, not rounded: ".12345" gives 123 ms, and the loop
        // below pads ".5" to 500 ms.
        if (digits < 3) ms = ms * 10 + (s[p] - '0');
        ++digits;
        ++p;
      }
      for (; digits < 3; ++digits) ms *= 10;
    }
  }
  if (mi.length > 2 || sec.length > 2) return std::nullopt;
  int hour = h.value;
  std::size_t q = p;
  while (q < s.size() && s[q] == ' ') ++q;
  if (matchWord(s, q, "AM") || matchWord(s, q, "PM")) {
    if (hour < 1 || hour > 12) return std::nullopt;
    const bool pm = matchWord(s, q, "PM");
    // 12 AM becomes 0 and 12 PM stays 12, while 1 PM becomes 13.
    hour = hour % 12 + (pm ? 12 : 0);
    p = q + 2;
  }
  // A time without a date is placed on serial day zero, so its serial value is the fraction of the
  // day alone.
  auto t = TryEncodeDateTime(1899, 12, 30, hour, mi.value, sec.value, ms);
  if (t) pos = p;
  return t;
}

}  // namespace

DateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  DateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays in the same minute
  t.millisecond = static_cast<int>(ts.tv_nsec / 1'000'000);
  return t;
}

DateTime Today() { return DateOf(Now()); }

void SetShortDateFormat(std::string_view format) {
  std::lock_guard lock(formatMutex());
  shortDateFormat() = format;
}

void SetTimeFormat(std::string_view format) {
  std::lock_guard lock(formatMutex());
  timeFormat() = format;
}

std::string ShortDateFormat() {
  std::lock_guard lock(formatMutex());
  return shortDateFormat();
}

std::string TimeFormat() {
  std::lock_guard lock(formatMutex());
  return timeFormat();
}

// Longer tokens must be tested before their shorter forms. Case separates month (M) from minute (m
// or n), while h and H both give the 24-hour value. A character that starts no token, including a
// single "y", is copied as it is.
std::string FormatDateTime(std::string_view format, const DateTime& t) {
  std::string out;
  out.reserve(format.size() + 8);
  std::size_t i = 0;
  auto starts = [&](std::string_view token) { return format.substr(i, token.size()) == token; };
  while (i < format.size()) {
    const char c = format[i];
    if (c == '\'' || c == '"') {
      const std::size_t end = format.find(c, i + 1);
      // A quote that is never closed takes the rest of the format as literal text.
      const std::size_t stop = end == std::string_view::npos ? format.size() : end;
      out.append(format.substr(i + 1, stop - i - 1));
      i = end == std::string_view::npos ? format.size() : end + 1;
    } else if (starts("yyyy")) {
      appendNumber(out, t.year, 4), i += 4;
    } else if (starts("yy")) {
      appendNumber(out, ((t.year % 100) + 100) % 100, 2), i += 2;
    } else if (starts("MM")) {
      appendNumber(out, t.month, 2), i += 2;
    } else if (c == 'M') {
      appendNumber(out, t.month, 1), i += 1;
    } else if (starts("dd")) {
      appendNumber(out, t.day, 2), i += 2;
    } else if (c == 'd') {
      appendNumber(out, t.day, 1), i += 1;
    } else if (starts("HH") || starts("hh")) {
      appendNumber(out, t.hour, 2), i += 2;
    } else if (c == 'H' || c == 'h') {
      appendNumber(out, t.hour, 1), i += 1;
    } else if (starts("mm") || starts("nn")) {
      appendNumber(out, t.minute, 2), i += 2;
    } else if (c == 'm' || c == 'n') {
      appendNumber(out, t.minute, 1), i += 1;
    } else if (starts("ss")) {
      appendNumber(out, t.second, 2), i += 2;
    } else if (c == 's') {
      appendNumber(out, t.second, 1), i += 1;
    } else if (starts("zzz")) {
      appendNumber(out, t.millisecond, 3), i += 3;
    } else if (c == 'z') {
      appendNumber(out, t.millisecond, 1), i += 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string DateToStr(const DateTime& t) { return FormatDateTime(ShortDateFormat(), t); }
std::string TimeToStr(const DateTime& t) { return FormatDateTime(TimeFormat(), t); }
std::string DateTimeToStr(const DateTime& t) { return DateToStr(t) + " " + TimeToStr(t); }

std::optional<DateTime> TryStrToDate(std::string_view s) {
  s = trimView(s);
  std::size_t pos = 0;
  auto d = parseDate(s, pos);
  if (!d || pos != s.size()) return std::nullopt;
  return d;
}

std::optional<DateTime> TryStrToTime(std::string_view s) {
  s = trimView(s);
  std::size_t pos = 0;
  auto t = parseTime(s, pos);
  if (!t || pos != s.size()) return std::nullopt;
  return t;
}

std::optional<DateTime> TryStrToDateTime(std::string_view s) {
  s = trimView(s);
  std::size_t pos = 0;
  auto d = parseDate(s, pos);
  // A text that does not start with a date may still be a time alone, and then carries the date
  // 1899-12-30.
  if (!d) return TryStrToTime(s);
  if (pos == s.size()) return d;
  // Only a blank or "T" may stand between date and time; after "T" the time must follow at once.
  if (!isBlank(s[pos]) && s[pos] != 'T') return std::nullopt;
  if (s[pos] == 'T') {
    ++pos;
  } else {
    while (pos < s.size() && isBlank(s[pos])) ++pos;
  }
  auto t = parseTime(s, pos);
  if (!t || pos != s.size()) return std::nullopt;
  d->hour = t->hour;
  d->minute = t->minute;
  d->second = t->second;
  d->millisecond = t->millisecond;
  return d;
}

DateTime StrToDate(std::string_view s) {
  if (auto d = TryStrToDate(s)) return *d;
  throw DateTimeError("'" + std::string(s) + "' is not a valid date");
}

DateTime StrToTime(std::string_view s) {
  if (auto t = TryStrToTime(s)) return *t;
  throw DateTimeError("'" + std::string(s) + "' is not a valid time");
}

DateTime StrToDateTime(std::string_view s) {
  if (auto t = TryStrToDateTime(s)) return *t;
  throw DateTimeError("'" + std::string(s) + "' is not a valid date and time");
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Returning 0 makes every day of an invalid month invalid and keeps the table index in range.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDateTime(const DateTime& t) {
  return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

// The gate for parsed fields: a value outside the calendar gives no result and is never rolled
// over.
std::optional<DateTime> TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                                          int millisecond) {
  DateTime t{year, month, day, hour, minute, second, millisecond};
  if (!IsValidDateTime(t)) return std::nullopt;
  return t;
}

DateTime DateOf(const DateTime& t) { return DateTime{t.year, t.month, t.day, 0, 0, 0, 0}; }

DateTime AddMilliseconds(const DateTime& t, std::int64_t ms) {
  const std::int64_t base = toMs(t);
  // Saturate instead of overflowing; fromMs clamps to the calendar's range.
  if (ms > 0 && base > kMaxMs - ms) return fromMs(kMaxMs);
  // Both tests compare without forming the sum, so even the smallest 64-bit ms cannot overflow.
  if (ms < 0 && base < kMinMs - ms) return fromMs(kMinMs);
  return fromMs(base + ms);
}

DateTime AddSeconds(const DateTime& t, std::int64_t seconds) { return AddMilliseconds(t, seconds * 1000); }

DateTime AddDays(const DateTime& t, double days) {
  // Fractions of a day count, to the nearest millisecond: 0.5 adds 43,200,000 ms.
  return AddMilliseconds(t, static_cast<std::int64_t>(std::round(clampSerialDays(days) * static_cast<double>(kMsPerDay))));
}

DateTime AddMonths(const DateTime& t, int months) {
  // Counts months from January of year 0, so January of year 1 is 12. 2024-01-31 plus one month
  // gives 24289, which is year 2024, month index 1, and the day is cut to 29 February.
  const std::int64_t total = std::int64_t{t.year} * 12 + (t.month - 1) + months;
  if (total < 12) return fromMs(kMinMs);
  if (total >= 10000 * std::int64_t{12}) return fromMs(kMaxMs);
  DateTime r = t;
  r.year = static_cast<int>(floorDiv(total, 12));
  r.month = static_cast<int>(total - floorDiv(total, 12) * 12) + 1;
  const int last = DaysInMonth(r.year, r.month);
  if (r.day > last) r.day = last;
  return r;
}

DateTime AddYears(const DateTime& t, int years) {
  // The clamp keeps the product within int; 120,000 months is already more than the whole
  // calendar, so no reachable result is lost.
  return AddMonths(t, static_cast<int>(std::clamp<std::int64_t>(std::int64_t{years} * 12, -120'000, 120'000)));
}

int DayOfWeek(const DateTime& t) {
  // 1970-01-01 was a Thursday (Sunday = 0 in this count).
  const std::int64_t d = daysFromCivil(t.year, t.month, t.day);
  // The result runs from Sunday = 1 to Saturday = 7. The second modulo handles days before 1970: d
  // = -5 gives -1, then 6, then 7, a Saturday.
  return static_cast<int>(((d + 4) % 7 + 7) % 7) + 1;
}

int DayOfYear(const DateTime& t) {
  return static_cast<int>(daysFromCivil(t.year, t.month, t.day) - daysFromCivil(t.year, 1, 1)) + 1;
}

int IsoWeekOfYear(const DateTime& t) {
  const int isoWeekday = (DayOfWeek(t) + 5) % 7 + 1;  // Monday = 1 ... Sunday = 7
  // An ISO week belongs to the year that holds its Thursday. For Friday 2021-01-01 that is
  // 2020-12-31, day 366, so the week is 365 / 7 + 1 = 53.
  const DateTime thursday = AddDays(DateOf(t), 4 - isoWeekday);
  return (DayOfYear(thursday) - 1) / 7 + 1;
}

std::int64_t MillisecondsBetween(const DateTime& a, const DateTime& b) { return toMs(b) - toMs(a); }

std::int64_t DaysBetween(const DateTime& a, const DateTime& b) {
  // Counts full 24-hour spans, not changes of date, and ignores the order: 23:00 to 01:00 the next
  // day gives 0.
  return std::llabs(MillisecondsBetween(a, b)) / kMsPerDay;
}

double ToSerialDate(const DateTime& t) {
  // Whole days are counted from 1899-12-30 and the time is the fraction: 1900-01-01 06:00 gives
  // 2.25.
  return static_cast<double>(toMs(t)) / static_cast<double>(kMsPerDay) + static_cast<double>(kSerialEpochOffset);
}

DateTime FromSerialDate(double serial) {
  // Clamping before the multiplication keeps the cast to 64 bits valid; NaN counts as serial 0.
  const double days = clampSerialDays(serial) - static_cast<double>(kSerialEpochOffset);
  // Rounding is needed because most times have no exact binary fraction, and cutting off could
  // lose a millisecond.
  const double ms = std::round(days * static_cast<double>(kMsPerDay));
  return fromMs(static_cast<std::int64_t>(ms));
}

// Takes the wall-clock value as it stands, with no time zone shift. Half a second before 1970
// gives -1, not 0.
std::int64_t SecondsSince1970(const DateTime& t) { return floorDiv(toMs(t), 1000); }

}  // namespace torvan::util
