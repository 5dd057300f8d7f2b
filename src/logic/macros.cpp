// Macro expansion and the share-value commands ClearShareValue and UseShareList.

#include "logic/macros.h"

#include <array>
#include <bitset>
#include <filesystem>
#include <utility>

#include "logic/command_table.h"
#include "logic/run.h"
#include "util/codepage.h"
#include "util/items.h"
#include "util/paths.h"
#include "util/text.h"

namespace torvan::logic {

namespace {

constexpr std::string_view kShareListOpen = "@ShareList(";
// Share-list values may hold references again; these bounds end absurd self-references.
constexpr int kMaxShareListReplacements = 1024;
constexpr int kMaxShareListNesting = 32;
constexpr std::size_t kMaxExpandedText = 4u << 20;
// Largest text file UseShareList reads into the share list.
constexpr std::uintmax_t kMaxShareFileBytes = 16u << 20;

// Which characters follow an "@" in a text: a macro whose second character is not among them
// cannot occur, which spares most of the forty scans. Refreshed after every replacement, because
// later macros scan replaced values too.
class AtFollowers {
 public:
  explicit AtFollowers(const std::string& text) { Refresh(text); }
  void Refresh(const std::string& text) {
    bits_.reset();
    for (std::size_t p = text.find('@'); p != std::string::npos && p + 1 < text.size();
         p = text.find('@', p + 1))
      bits_.set(static_cast<unsigned char>(text[p + 1]));
  }
  bool MayHold(std::string_view macro) const {
    return bits_.test(static_cast<unsigned char>(macro[1]));
  }
  bool any() const { return bits_.any(); }

 private:
  std::bitset<256> bits_;
};

// Replaces every occurrence of macro by the value computed on demand.
template <typename Value>
void ReplaceMacro(std::string& text, AtFollowers& at, std::string_view macro, Value value) {
  if (!at.MayHold(macro) || text.find(macro) == std::string::npos) return;
  util::ReplaceText(text, macro, value(), true);
  at.Refresh(text);
}

void ReplaceDate(std::string& text, AtFollowers& at, std::string_view macro,
                 std::string_view format, ClockFunction now) {
  ReplaceMacro(text, at, macro, [&] { return util::FormatDateTime(format, now()); });
}

void DateMacros(std::string& text, AtFollowers& at, ClockFunction now) {
  ReplaceDate(text, at, "@NOWSTRING", "yyyyMMddHHmmss", now);
  ReplaceDate(text, at, "@NOW", "yyyy-MM-dd HH:mm:ss", now);
  ReplaceDate(text, at, "@DATETIME", "yyyy-MM-dd HH:mm:ss", now);
  ReplaceDate(text, at, "@THISYEAR", "yyyy", now);
  ReplaceDate(text, at, "@TIME", "HH:mm:ss", now);
  ReplaceDate(text, at, "@FIRSTDAYOFMONTH", "yyyy-MM-01", now);
  ReplaceMacro(text, at, "@ENDDAYOFMONTH", [&] {
    util::DateTime t = now();
    return util::FormatDateTime("yyyy-MM-", t) + std::to_string(util::DaysInMonth(t.year, t.month));
  });
  ReplaceDate(text, at, "@DATE", "yyyy-MM-dd", now);
  ReplaceDate(text, at, "@FIRSTDAYOFYEAR", "yyyy-01-01", now);
  ReplaceDate(text, at, "@ENDDAYOFYEAR", "yyyy-12-31", now);
}

void IdMacros(const SessionState& session, std::string& text, AtFollowers& at) {
  ReplaceMacro(text, at, "@ID", [&] { return session.UserId; });
  ReplaceMacro(text, at, "@HYDWID", [&] { return session.UserHYDWID; });
  ReplaceMacro(text, at, "@UrlParaValue1", [&] { return session.GetValue1Data; });
  ReplaceMacro(text, at, "@UrlParaValue2", [&] { return session.GetValue2Data; });
}

const std::array<std::string, 20>& ShareValueMacros() {
  static const std::array<std::string, 20> names = [] {
    std::array<std::string, 20> a;
    for (int n = 1; n <= 20; ++n) a[static_cast<std::size_t>(n - 1)] = "@ShareValue[" + std::to_string(n) + "]";
    return a;
  }();
  return names;
}

// Parses the reference whose "@ShareList(" starts at `at`; on success `end` is one past its ")"
// and `name` the resolved name. False when no ")" closes it.
bool ParseReference(const SessionState& session, const std::string& text, std::size_t at,
                    int depth, std::size_t& end, std::string& name) {
  name.clear();
  std::size_t i = at + kShareListOpen.size();
  while (i < text.size()) {
    if (text[i] == ')') {
      end = i + 1;
      return true;
    }
    if (depth < kMaxShareListNesting && text.compare(i, kShareListOpen.size(), kShareListOpen) == 0) {
      std::size_t innerEnd = 0;
      std::string innerName;
      if (!ParseReference(session, text, i, depth + 1, innerEnd, innerName)) return false;
      name += session.ShareValueData.value(innerName);
      i = innerEnd;
      continue;
    }
    name += text[i];
    ++i;
  }
  return false;
}

}  // namespace

void ReplaceDateMacros(std::string& text, ClockFunction now) {
  if (text.find('@') == std::string::npos) return;
  AtFollowers at(text);
  DateMacros(text, at, now);
}

void ReplaceIdMacros(const SessionState& session, std::string& text) {
  if (text.find('@') == std::string::npos) return;
  AtFollowers at(text);
  IdMacros(session, text, at);
}

void ReplaceMacros(const SessionState& session, std::string& text, ClockFunction now) {
  if (text.find('@') == std::string::npos) return;
  AtFollowers at(text);
  DateMacros(text, at, now);
  IdMacros(session, text, at);
  ReplaceMacro(text, at, "@SystemPath", [&] { return session.SystemPath; });
  ReplaceMacro(text, at, "@SystemUrl", [&] { return session.SystemUrl; });
  if (at.MayHold("@S") && text.find("@ShareValue[") != std::string::npos) {
    const auto& names = ShareValueMacros();
    for (int n = 1; n <= 20; ++n)
      ReplaceMacro(text, at, names[static_cast<std::size_t>(n - 1)],
                   [&] { return session.ShareValue(n); });
  }
  ReplaceMacro(text, at, "@DataConnectString", [&] { return session.DataConnectString; });
  ReplaceMacro(text, at, "@Width", [&] { return std::to_string(session.MainWidth); });
  ReplaceMacro(text, at, "@Height", [&] { return std::to_string(session.MainHeight); });
  if (text.find(kShareListOpen) != std::string::npos) ReplaceShareListReferences(session, text);
}

void ReplaceShareListReferences(const SessionState& session, std::string& text) {
  for (int round = 0; round < kMaxShareListReplacements; ++round) {
    std::size_t at = text.find(kShareListOpen);
    if (at == std::string::npos) return;
    std::size_t end = 0;
    std::string name;
    if (!ParseReference(session, text, at, 0, end, name)) return;
    text.replace(at, end - at, session.ShareValueData.value(name));
    if (text.size() > kMaxExpandedText) return;
  }
}

bool IsShareName(std::string_view name) {
  if (name.find("ShareList(") != std::string_view::npos) return true;
  if (!name.starts_with("ShareValue[") || !name.ends_with("]")) return false;
  std::string_view n = name.substr(11, name.size() - 12);
  for (int i = 1; i <= 20; ++i)
    if (n == std::to_string(i)) return true;
  return false;
}

namespace {

std::string ShareListName(std::string_view name) {
  std::size_t p = name.find("ShareList(");
  std::string_view rest = name.substr(p + 10);
  return std::string(rest.substr(0, rest.find(')')));
}

int ShareValueNumber(std::string_view name) {
  return util::StrToIntDef(name.substr(11, name.size() - 12), 0);
}

}  // namespace

bool GetMyShareValue(const SessionState& session, std::string_view name, std::string& value) {
  if (!IsShareName(name)) return false;
  if (name.find("ShareList(") != std::string_view::npos)
    value = session.ShareValueData.value(ShareListName(name));
  else
    value = session.ShareValue(ShareValueNumber(name));
  return true;
}

bool SetMyShareValue(SessionState& session, std::string_view name, std::string_view value) {
  if (!IsShareName(name)) return false;
  if (name.find("ShareList(") != std::string_view::npos)
    session.ShareValueData.setValue(ShareListName(name), value);
  else
    session.SetShareValue(ShareValueNumber(name), value);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Commands

// Command: ClearShareValue(numbers)
// Arguments: numbers - comma-separated share-value numbers, e.g. 3,4
// Effect: clears share values 1-14 of the list; 15-20 and other numbers are skipped; the first
//   entry that is not a number (or the end of the list) ends the command. Never fails.
void Cmd_ClearShareValue(Run& run, std::string_view /*text*/) {
  std::string list = run.Arg(1);
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t p = list.find(',', start);
    int n = util::StrToIntDef(std::string_view(list).substr(start, p == std::string::npos
                                                                       ? std::string::npos
                                                                       : p - start),
                              0);
    if (n == 0) return;
    if (n >= 1 && n <= 14) run.session().SetShareValue(n, "");
    if (p == std::string::npos) return;
    start = p + 1;
  }
}

namespace {

// The text of a share-list file in the form its source number names (2/5 ANSI, 3/6 UTF-16,
// 4/7 UTF-8).
std::string ShareFileText(std::string bytes, int kind) {
  std::string text;
  if (kind == 2 || kind == 5) {
    text = util::FromAnsi(bytes);
  } else if (kind == 3 || kind == 6) {
    std::size_t start = (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                         static_cast<unsigned char>(bytes[1]) == 0xFE)
                            ? 2
                            : 0;
    std::u16string units;
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    text = util::Utf16ToUtf8(units);
  } else {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    text = util::SanitizeUtf8(bytes);
  }
  util::TextList lines;
  lines.setText(text);
  std::string joined = lines.text();
  if (kind >= 5) std::erase_if(joined, [](char c) { return c == '\r' || c == '\n'; });
  return joined;
}

// Calls f(piece) for every piece of a comma list up to the first empty one.
template <typename F>
void ForEachNamed(std::string_view list, F f) {
  std::size_t start = 0, k = 1;
  while (start <= list.size()) {
    std::size_t p = list.find(',', start);
    std::string_view piece =
        list.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start);
    if (piece.empty()) return;
    f(piece, k);
    if (p == std::string_view::npos) return;
    start = p + 1;
    ++k;
  }
}

}  // namespace

// Command: UseShareList(action;names;values;source)
// Arguments: action - 0 set entries, 1 empty the list, 2 remove names, 3 test a name (share
//   value 17 := "1" or "0"); names - comma-separated entry names (substituted); values - by
//   source: 0 comma-separated values, 1 an SQL query whose first row gives the values, 2-7 a
//   file in UIPicture (2/5 ANSI, 3/6 UTF-16, 4/7 UTF-8; 5-7 without line breaks)
// Effect: edits the session's share list. Never fails.
void Cmd_UseShareList(Run& run, std::string_view /*text*/) {
  SessionState& s = run.session();
  const std::string action = run.Arg(1);
  if (action == "0") {
    const std::string names = run.SubstitutedArg(2);
    const std::string values = run.SubstitutedArg(3);
    const std::string kind = run.Arg(4);
    if (kind == "0") {
      ForEachNamed(names, [&](std::string_view name, std::size_t k) {
        s.ShareValueData.setValue(name, util::GetItem(values, ",", static_cast<int>(k)));
      });
    } else if (kind == "1") {
      std::string row = run.host().GetExecSqlString(values, "<p>");
      ForEachNamed(names, [&](std::string_view name, std::size_t k) {
        s.ShareValueData.setValue(name, util::GetItem(row, "<p>", static_cast<int>(k)));
      });
    } else if (kind.size() == 1 && kind[0] >= '2' && kind[0] <= '7') {
      // A file of the UIPicture folder; a session without an application folder has none.
      namespace fs = std::filesystem;
      const fs::path folder =
          s.SystemPath.empty() ? fs::path() : fs::path(s.SystemPath) / "UIPicture";
      if (auto bytes = util::ReadFileInside(folder, values, kMaxShareFileBytes))
        s.ShareValueData.setValue(names, ShareFileText(std::move(*bytes), kind[0] - '0'));
    }
  } else if (action == "1") {
    s.ShareValueData.clear();
  } else if (action == "2") {
    const std::string names = run.SubstitutedArg(2);
    ForEachNamed(names, [&](std::string_view name, std::size_t) {
      s.ShareValueData.setValue(name, "");
    });
  } else if (action == "3") {
    const std::string name = run.SubstitutedArg(2);
    s.SetShareValue(17, s.ShareValueData.value(name).empty() ? "0" : "1");
  }
}

}  // namespace torvan::logic
