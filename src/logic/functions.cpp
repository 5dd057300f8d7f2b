#include "logic/functions.h"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>

#include "logic/command_table.h"
#include "logic/func_target.h"
#include "logic/run.h"
#include "util/codec.h"
#include "util/codepage.h"
#include "util/connect_string.h"
#include "util/datetime.h"
#include "util/items.h"
#include "util/text.h"

namespace torvan::logic {

namespace {

std::mutex gSettingsMutex;
FunctionSettings gSettings;

std::string Default(std::string value, std::string_view fallback) {
  return value.empty() ? std::string(fallback) : value;
}

std::string RandomFrom(std::string_view alphabet, int length, std::mt19937_64& rng) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string out;
  out.reserve(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) out.push_back(alphabet[pick(rng)]);
  return out;
}

// Whole-text 32-bit integer where the command falls back to a default.
std::int64_t IntOr(std::string_view s, int fallback) { return util::StrToIntDef(s, fallback); }

// Date arithmetic stops at the ends of the calendar (years 1-9999); a result that would lie
// beyond them is refused rather than written as the wrong date.
[[noreturn]] void DateOutOfRange() { throw util::DateTimeError("the resulting date is out of range"); }

}  // namespace

void SetFunctionSettings(const FunctionSettings& settings) {
  std::lock_guard lock(gSettingsMutex);
  gSettings = settings;
}

FunctionSettings GetFunctionSettings() {
  std::lock_guard lock(gSettingsMutex);
  return gSettings;
}

// ---------------------------------------------------------------------------------------------
// GetRadomNum

std::string RandomValue(int length, int range, std::string_view kind, std::mt19937_64& rng) {
  static constexpr std::string_view kDigits = "0123456789";
  static constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
  static constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static constexpr std::string_view kAlnum =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (length > kMaxRandomLength)
    throw std::length_error("random text length " + std::to_string(length) + " is too large");
  if (length < 0) length = 0;
  if (kind == "0") {
    if (range <= 0) return RandomFrom(kDigits, length, rng);
    std::uniform_int_distribution<int> pick(0, range - 1);
    return std::to_string(pick(rng));
  }
  if (kind == "1") return util::NewGuidText(true);
  if (kind == "2") return util::NewGuidText(false);
  if (kind == "3") return std::to_string(util::SecondsSince1970(util::Now()));
  if (kind == "4") return RandomFrom(kLower, length, rng);
  if (kind == "5") return RandomFrom(kUpper, length, rng);
  if (kind == "6") return RandomFrom(kLetters, length, rng);
  if (kind == "7") return RandomFrom(kAlnum, length, rng);
  return {};
}

std::string RandomValue(int length, int range, std::string_view kind) {
  // The values are not secrets; one generator per thread avoids sharing state between sessions.
  thread_local std::mt19937_64 rng(
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return RandomValue(length, range, kind, rng);
}

// ---------------------------------------------------------------------------------------------
// StringFunction

std::string Utf16Copy(std::string_view text, std::int64_t from, std::int64_t count) {
  const std::u16string u = util::Utf8ToUtf16(text);
  const std::int64_t len = static_cast<std::int64_t>(u.size());
  std::int64_t start = from < 1 ? 0 : from - 1;
  if (start > len) start = len;
  if (count < 0) count = 0;
  if (count > len - start) count = len - start;
  return util::Utf16ToUtf8(std::u16string_view(u).substr(static_cast<std::size_t>(start),
                                                         static_cast<std::size_t>(count)));
}

std::string Utf16Delete(std::string_view text, std::int64_t from, std::int64_t count) {
  std::u16string u = util::Utf8ToUtf16(text);
  const std::int64_t len = static_cast<std::int64_t>(u.size());
  if (from < 1 || from > len || count <= 0) return std::string(text);
  const std::int64_t n = count > len - from + 1 ? len - from + 1 : count;
  u.erase(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(n));
  return util::Utf16ToUtf8(u);
}

std::int64_t Utf16Pos(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  const std::u16string t = util::Utf8ToUtf16(text);
  const std::size_t p = t.find(util::Utf8ToUtf16(needle));
  return p == std::u16string::npos ? 0 : static_cast<std::int64_t>(p) + 1;
}

std::string ReplaceList(std::string_view text, std::string_view finds,
                        std::string_view replacements, bool all) {
  std::string out(text);
  for (int k = 1;; ++k) {
    const std::string find = util::GetItem(finds, ",", k);
    if (find.empty()) break;
    util::ReplaceText(out, find, util::GetItem(replacements, ",", k), all);
  }
  return out;
}

std::optional<std::string> StringFunctionValue(std::string_view mode, std::string_view text,
                                               std::string_view a, std::string_view b,
                                               std::string_view c) {
  if (mode == "0") return Utf16Copy(text, IntOr(b, 1), IntOr(c, 0));
  if (mode == "2") return Utf16Delete(text, IntOr(b, 1), IntOr(c, 0));
  if (mode == "3") return std::to_string(Utf16Pos(a, text));
  if (mode == "4") return ReplaceList(text, a, b, c == "1");
  if (mode == "5") return util::Trim(text);
  if (mode == "6") return util::TrimLeft(text);
  if (mode == "7") return util::TrimRight(text);
  if (mode == "8") return std::to_string(util::Utf16Length(text));
  if (mode == "9") return std::string(text);
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// DateFunction

std::string DateFunctionValue(std::string_view mode, std::string_view date, std::string_view value) {
  if (mode.size() != 1 || mode[0] < '1' || mode[0] > '9') return {};
  const util::DateTime d = util::StrToDate(date);
  switch (mode[0]) {
    case '1':
      return std::to_string(util::DaysBetween(d, util::StrToDate(value)));
    case '2':
      return std::to_string(util::DaysInMonth(d.year, d.month));
    case '3':
      return std::to_string(d.year);
    case '4':
      return std::to_string(util::DayOfWeek(d));
    case '5':
      return std::to_string(util::IsoWeekOfYear(d));
    case '6':
    case '7': {
      const std::int64_t months = IntOr(value, 1) * (mode[0] == '6' ? 12 : 1);
      const std::int64_t total = std::int64_t{d.year} * 12 + (d.month - 1) + months;
      if (total < 12 || total >= 10000 * 12) DateOutOfRange();
      return util::DateToStr(util::AddMonths(d, static_cast<int>(months)));
    }
    case '8': {
      const std::int64_t days = IntOr(value, 1);
      const util::DateTime r = util::AddDays(d, static_cast<double>(days));
      if (util::MillisecondsBetween(d, r) != days * 86'400'000) DateOutOfRange();
      return util::DateToStr(r);
    }
    default:
      return std::to_string(d.day);
  }
}

// ---------------------------------------------------------------------------------------------
// UseZUVBM

std::string ZuvCode(std::string_view direction, std::string_view text, std::string_view coding) {
  if (coding.empty() || coding == "VXY") {
    if (direction == "0") return util::TextToHex(text);
    if (direction == "1") return util::HexToText(text);
    return {};
  }
  if (coding == "URL_Upper" || coding == "URL_Lower") {
    if (direction == "0") {
      std::string s = util::UrlEncodeUTF8(text);
      return coding == "URL_Lower" ? util::LowerCase(s) : s;
    }
    if (direction == "1") return util::UrlDecodeUTF8(text);
    return {};
  }
  if (coding == "MD5") return util::MD5Hex(text);
  if (coding == "MD5_Base64") return util::MD5Base64(text);
  if (coding == "Base64") return util::Base64EncodeText(text);
  if (coding == "UTF8") {
    // The text's characters as bytes of the ANSI code page, those bytes read as UTF-8.
    if (direction == "1") return util::SanitizeUtf8(util::ToAnsi(text));
    return std::string(text);
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Handlers

// Command: GetRadomNum(length;target;range;kind)
// Arguments: length - number of characters (default 6); target - control or share value;
//   range - upper bound (exclusive) of one random number, 0 for digits; kind - 0 digits/number,
//   1 GUID, 2 GUID without braces, 3 seconds since 1970, 4 a-z, 5 A-Z, 6 letters, 7 letters and
//   digits
// Effect: writes a random value into the target.
void Cmd_GetRadomNum(Run& run, std::string_view /*text*/) {
  const int length = util::StrToIntDef(run.SubstitutedArg(1), 6);
  const std::string target = run.SubstitutedArg(2);
  const int range = util::StrToIntDef(run.SubstitutedArg(3), 0);
  const std::string kind = Default(run.Arg(4), "0");
  const std::string value = RandomValue(length, range, kind);
  if (!WriteTarget(run, target, value)) run.Fail(std::string(kTargetMissingMessage) + target);
}

// Command: StringFunction(mode;text;a;b;c;target)
// Arguments: mode - 0 copy, 1 split, 2 delete, 3 position, 4 replace, 5/6/7 trim both/left/right,
//   8 length, 9 unchanged; text - the text; a - separator or search text or find list; b - from
//   or positions or replacement list; c - count or all-flag; target - control(s)
// Effect: writes the result into the target (split: piece b[k] into target k).
void Cmd_StringFunction(Run& run, std::string_view /*text*/) {
  const std::string mode = run.Arg(1);
  const std::string text = run.SubstitutedArg(2);
  const std::string a = run.SubstitutedArg(3);
  const std::string b = run.SubstitutedArg(4);
  const std::string c = run.SubstitutedArg(5);
  const std::string target = run.SubstitutedArg(6);
  if (mode == "1") {
    const std::string separator = Default(a, ",");
    for (int k = 1;; ++k) {
      const std::string name = util::GetItem(target, separator, k);
      if (name.empty()) break;
      const int p = util::StrToIntDef(util::GetItem(b, separator, k), 0);
      if (p == 0) {
        run.Fail(std::string(kSplitPositionMessage) + std::to_string(k) + "  字符串:" + text);
        return;
      }
      if (!WriteTarget(run, name, util::GetItem(text, separator, p))) {
        run.Fail(std::string(kTargetMissingMessage) + " " + name);
        return;
      }
    }
    return;
  }
  const std::optional<std::string> value = StringFunctionValue(mode, text, a, b, c);
  if (!value) return;
  if (!WriteTarget(run, target, *value)) run.Fail(std::string(kTargetMissingMessage) + target);
}

// Command: DateFunction(mode;date;value;target)
// Arguments: mode - 1 days between, 2 days of month, 3 year, 4 weekday, 5 ISO week, 6 add
//   years, 7 add months, 8 add days, 9 day of month; date; value - second date or amount
// Effect: writes the result into the target; a date that does not parse fails the command.
void Cmd_DateFunction(Run& run, std::string_view /*text*/) {
  const std::string mode = run.Arg(1);
  const std::string date = run.SubstitutedArg(2);
  const std::string value = run.SubstitutedArg(3);
  const std::string target = run.Arg(4);
  std::string result;
  try {
    result = DateFunctionValue(mode, date, value);
  } catch (const std::exception& e) {
    // This command reports its own errors: the message alone, no error file.
    run.Fail(e.what());
    return;
  }
  if (!WriteTarget(run, target, result)) run.Fail(std::string(kTargetMissingMessage) + target);
}

// Command: UseZUVBM(direction;text;target;coding)
// Arguments: direction - 0 encode, 1 decode; text; target; coding - VXY (default), URL_Upper,
//   URL_Lower, MD5, MD5_Base64, Base64, UTF8
// Effect: writes the encoded or decoded text into the target.
void Cmd_UseZUVBM(Run& run, std::string_view /*text*/) {
  const std::string direction = run.Arg(1);
  const std::string text = run.SubstitutedArg(2);
  const std::string target = run.Arg(3);
  const std::string coding = run.Arg(4);
  const std::string result = ZuvCode(direction, text, coding);
  if (!WriteTarget(run, target, result)) run.Fail(std::string(kTargetMissingMessage) + target);
}

// Command: JiaMiJieMi(text;target;key;direction;algorithm;output form;input form;key form)
// Arguments: algorithm - 0 scrambler, 1 HMAC-SHA1, 2 HMAC-SHA256 (local HMAC service),
//   3 DES-CBC; direction - 0 encrypt, 1 decrypt; forms - Hex, Base64, UTF8, WORD, Base64Jie
// Effect: writes the enciphered, deciphered or digested text into the target.
void Cmd_JiaMiJieMi(Run& run, std::string_view /*text*/) {
  CipherRequest request;
  request.text = run.SubstitutedArg(1);
  const std::string target = run.Arg(2);
  request.key = run.SubstitutedArg(3);
  request.direction = run.Arg(4);
  request.algorithm = run.Arg(5);
  request.outputForm = run.Arg(6);
  request.inputForm = run.Arg(7);
  request.keyForm = run.Arg(8);
  const FunctionSettings settings = GetFunctionSettings();
  const std::string result = CipherValue(std::move(request), [&](const std::string& query) {
    return HttpGetLoopback(settings.hmacPort, query, settings.hmacTimeoutMs);
  });
  if (!WriteTarget(run, target, result)) run.Fail(std::string(kTargetMissingMessage) + target);
}

void BindFunctionCommands(CommandTable& table) {
  table.Bind(Command::GetRadomNum, &Cmd_GetRadomNum);
  table.Bind(Command::StringFunction, &Cmd_StringFunction);
  table.Bind(Command::JiaMiJieMi, &Cmd_JiaMiJieMi);
  table.Bind(Command::DateFunction, &Cmd_DateFunction);
  table.Bind(Command::UseZUVBM, &Cmd_UseZUVBM);
}

}  // namespace torvan::logic
