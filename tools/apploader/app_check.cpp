/*
 * Reads the pages of an application folder and collects findings about them. CheckApplication
 * first gathers the page, control, table and field names of the whole folder, since one page may
 * refer to another, and then hands the page texts one by one to a PageChecker. The checker finds
 * the marked sections, compares the control lists with the control blocks, and goes through each
 * block's Start record, fields and script. Apart from an empty or unsectioned page, a finding does
 * not end the check, so one pass can show many problems.
 */
#include "apploader/app_check.h"

#include <algorithm>
#include <map>
#include <optional>

#include "apploader/app_loader.h"
#include "apploader/sql_script.h"
#include "controls/kinds.h"
#include "controls/substitution.h"
#include "logic/command_table.h"
#include "logic/macros.h"
#include "pages/kinds.h"
#include "pages/page_definition.h"
#include "util/text.h"

namespace torvan::apploader {
namespace {

namespace fs = std::filesystem;
using logic::Command;

constexpr std::string_view kScriptKey = "ExecLogical.SQLString";
constexpr std::string_view kBarPrefixes[] = {"TopPanel.", "BottomPanel.", "LeftPanel.", "PopPanel."};

// Arguments of commands that name controls (a "," list where `list`) or pages; the interpreter
// fails on a name it cannot find, so a misspelt one is an error here.
struct NameArg {
  Command command;
  // Counted from 1; checkArguments subtracts one to index the split arguments and passes over a
  // command that has fewer of them.
  int arg;
  bool list;
  bool page;
};
// A command has one row for each argument to check, as ExecMenu with 2 and 7, so a search of this
// table must not stop at the first match.
constexpr NameArg kNameArgs[] = {
    {Command::ClearControl, 1, true, false},
    {Command::GetDBTextDataToContainer, 1, false, false},
    {Command::GetDBOneDataToCompenont, 1, true, false},
    {Command::EnabledButton, 1, true, false},
    {Command::VisibleControl, 1, true, false},
    {Command::SetControlFontColor, 1, true, false},
    {Command::WriteInfoToControl, 1, false, false},
    {Command::ExecButtonClick, 1, false, false},
    {Command::OpenZUVPage, 2, false, true},
    {Command::ExecMenu, 2, false, true},
    {Command::ExecMenu, 7, false, true},
};

struct Line {
  int number;  // 1-based line of the file
  // Views, not copies: name and value are valid only while the page text behind them lives.
  std::string_view name;
  std::string_view value;
};

std::string Lower(std::string_view s) { return util::LowerCase(s); }

// A line with "=" counts as a property even between angle brackets, so "<a href=x>" is no marker.
// The size test rejects "<>".
bool IsMarker(std::string_view line) {
  return line.size() > 2 && line.front() == '<' && line.back() == '>' &&
         line.find('=') == std::string_view::npos;
}

// The name inside "<name>" or "</name>".
std::string_view MarkerName(std::string_view line) {
  // Relies on IsMarker having accepted the line: the shortest one with a slash, "</>", then leaves
  // an empty name instead of cutting past the end.
  line.remove_prefix(line.starts_with("</") ? 2 : 1);
  line.remove_suffix(1);
  return line;
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && util::SameText(s.substr(0, prefix.size()), prefix);
}

// Levenshtein distance without regard to letter case, kept in a single row that is overwritten for
// each character of a. "Cleer" against "Clear" gives 1, one replaced letter.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The cell up and to the left: row[j - 1] is already overwritten when row[j] is computed, so
    // its old value has to be carried along here.
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      bool same = util::LowerCase(a.substr(i - 1, 1)) == util::LowerCase(b.substr(j - 1, 1));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// Has no upper limit on the distance, so a suggestion comes back even for a name that resembles
// nothing. Among equally close rows the first one wins, because only a smaller distance replaces
// it.
std::string ClosestCommand(const logic::CommandTable& table, std::string_view name) {
  std::string_view best;
  std::size_t bestDistance = SIZE_MAX;
  for (const auto& row : table.Rows()) {
    std::size_t d = EditDistance(name, row.name);
    if (d < bestDistance) {
      bestDistance = d;
      best = row.name;
    }
  }
  return std::string(best);
}

// Empty parts are kept so that argument positions stay right: "a,,b" gives three parts, and an
// empty text gives one empty part.
std::vector<std::string> Split(std::string_view text, std::string_view sep) {
  std::vector<std::string> out;
  // An empty separator would be found at the same place again and again, and the loop would never
  // end.
  if (sep.empty()) sep = ";";
  std::size_t from = 0;
  while (true) {
    std::size_t at = text.find(sep, from);
    out.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + sep.size();
  }
}

// The arguments of a command text: between the first "(" and the last ")".
std::vector<std::string> Arguments(std::string_view command, std::string_view sep) {
  // Taking the last ")" keeps inner parentheses in the arguments: "X(a;f(b))" split at ";" gives
  // "a" and "f(b)". "X()" gives one empty argument, and a text without "(" gives none.
  auto open = command.find('(');
  if (open == std::string_view::npos) return {};
  auto close = command.rfind(')');
  // With no ")" after the "(", everything to the end of the line is taken as arguments, so "X(a;b"
  // still gives two.
  if (close == std::string_view::npos || close < open) close = command.size();
  return Split(command.substr(open + 1, close - open - 1), sep);
}

// Serves one page and one call of run(), which moves the findings out. The names are held by
// reference, so the AppNames object must outlive the checker.
class PageChecker {
 public:
  PageChecker(const std::string& file, std::string_view text, const AppNames& names)
      : file_(file), page_(text), names_(names) {}

  // The order matters: checkMarkers collects the blocks and lists, checkLists fills listed_ from
  // them, and checkControl needs listed_ complete to tell whether a control is created.
  std::vector<Finding> run() {
    const auto& lines = page_.lines();
    if (lines.empty()) {
      error(0, "the page is empty");
      return std::move(findings_);
    }
    if (!page_.isSectioned()) {
      error(1, "the first line is not <Config>: the page would be read in the older flat format");
      return std::move(findings_);
    }
    // The separator comes from the page itself and must be set before any script is checked,
    // because checkArguments splits with it.
    separator_ = pages::PageLogicalVarCh(page_);
    checkMarkers();
    checkLists();
    for (const auto& [name, bounds] : blocks_) checkControl(name, bounds);
    return std::move(findings_);
  }

 private:
  void add(int line, bool warning, std::string message) {
    findings_.push_back({file_, line, warning, std::move(message)});
  }
  void error(int line, std::string message) { add(line, false, std::move(message)); }
  void warn(int line, std::string message) { add(line, true, std::move(message)); }

  // Splits at the first "=" only, so "a=b=c" has the name "a" and the value "b=c". A line without
  // "=" becomes a name with an empty value. Indexes count from 0, reported numbers from 1.
  std::vector<Line> linesOf(util::SectionBounds b) const {
    std::vector<Line> out;
    const auto& lines = page_.lines();
    for (std::size_t i = b.first(); i < b.last(); ++i) {
      std::string_view l = lines[i];
      auto eq = l.find('=');
      if (eq == std::string_view::npos) {
        out.push_back({static_cast<int>(i) + 1, l, {}});
      } else {
        out.push_back({static_cast<int>(i) + 1, l.substr(0, eq), l.substr(eq + 1)});
      }
    }
    return out;
  }

  // Every begin marker needs its end marker below it (the lookup takes the first of each), and
  // every end marker its begin; the control blocks and lists are collected on the way.
  void checkMarkers() {
    const auto& lines = page_.lines();
    std::set<std::string> seen;
    for (std::size_t i = 0; i < lines.count(); ++i) {
      std::string_view l = lines[i];
      if (!IsMarker(l)) continue;
      // Client code may hold lines that look like markers ("<div>"): skip to its end.
      if (util::SameText(l, "<JSCode>")) {
        std::size_t end = i + 1;
        while (end < lines.count() && !util::SameText(lines[end], "</JSCode>")) ++end;
        // When the end marker is missing, nothing is skipped and the block goes through the usual
        // checks, which report it.
        if (end < lines.count()) {
          i = end;
          continue;
        }
      }
      const int number = static_cast<int>(i) + 1;
      std::string name(MarkerName(l));
      const std::string begin = pages::BeginMarker(name), end = pages::EndMarker(name);
      if (l.starts_with("</")) {
        // Only the presence of a begin marker is tested here. A wrong order of the two is found
        // from the begin marker's side, so it is not reported twice.
        if (page_.findMarker(begin) < 0) error(number, std::string(l) + " has no begin marker " + begin);
        continue;
      }
      // Names are compared in lower case. A repeated section other than a control block is passed
      // over without a finding.
      if (!seen.insert(Lower(name)).second) {
        if (StartsWithText(name, pages::kControlPrefix))
          warn(number, "second block " + std::string(l) + ": the first one is used");
        continue;
      }
      // A negative end means the end marker was not found; an end smaller than begin means it
      // stands higher up in the page.
      auto bounds = page_.findSection(begin, end);
      if (bounds.end < 0) {
        error(number, std::string(l) + " has no end marker " + end);
        continue;
      }
      if (bounds.end < bounds.begin) {
        error(number, end + " (line " + std::to_string(bounds.end + 1) + ") stands above " + begin +
                          ": the section is empty");
        continue;
      }
      // Only sections that passed the tests above are collected, so a list entry for a control
      // with a broken block is reported by checkLists too. Blocks are stored without the prefix,
      // lists under their full name.
      if (StartsWithText(name, pages::kControlPrefix)) {
        blocks_.emplace_back(name.substr(pages::kControlPrefix.size()), bounds);
      } else if (util::SameText(name, pages::kControlsSection) ||
                 StartsWithText(name, pages::kPanelPrefix) ||
                 StartsWithText(name, pages::kTabSheetPrefix)) {
        lists_.emplace_back(name, bounds);
      }
    }
  }

  void checkLists() {
    std::set<std::string> blockNames;
    for (const auto& [name, b] : blocks_) blockNames.insert(Lower(name));
    for (const auto& [list, bounds] : lists_) {
      for (const Line& l : linesOf(bounds)) {
        if (l.name.empty() && l.value.empty()) continue;
        std::string name(l.name);
        // Recorded before the type is tested, so that a line with a wrong type does not also bring
        // the warning that the control is in no list.
        listed_.insert(Lower(name));
        if (l.value != pages::kTypeControl && l.value != pages::kTypePanel &&
            l.value != pages::kTypePageControl) {
          error(l.number, "<" + list + "> line " + std::string(l.name) + "=" + std::string(l.value) +
                              ": the type must be Control, Panel or PageControl");
        }
        if (!blockNames.contains(Lower(name)))
          error(l.number, name + " is listed in <" + list + "> but has no block <Control_" + name + ">");
      }
    }
  }

  void checkControl(const std::string& name, util::SectionBounds bounds) {
    const std::vector<Line> lines = linesOf(bounds);
    // The body needs neither a list entry nor a Start record; its kind stays unset, which also
    // keeps it out of the button test below.
    const bool body = util::SameText(name, pages::kBodyName);
    if (!body && !listed_.contains(Lower(name))) {
      warn(bounds.begin + 1, "<Control_" + name + "> is in no control list: the control is never created");
    }
    std::optional<std::int64_t> kind;
    if (!body) kind = checkStart(name, lines, bounds.begin + 1);
    // Keyed by script number, so the lines are checked in numeric order wherever they stand in the
    // block. Of two lines with the same number try_emplace keeps the first.
    std::map<std::int64_t, Line> script;
    for (const Line& l : lines) {
      if (util::SameText(l.name, "Field")) checkField(name, l);
      if (body && util::SameText(l.name, "TSRPageName")) checkPage(l, "TSRPageName", l.value);
      if (!StartsWithText(l.name, kScriptKey)) continue;
      auto n = util::TryStrToInt(l.name.substr(kScriptKey.size()));
      // A suffix that is no number, or a number below 1, is not taken as a script line.
      if (n && *n > 0) script.try_emplace(*n, l);
    }
    if (script.empty()) return;
    checkScript(name, script);
    // The first entry is the one with the lowest number. If it is empty there is nothing to run,
    // and the button is not reported.
    if (kind && *kind == pages::Code(pages::Kind::Button) && !script.begin()->second.value.empty() &&
        pages::PropertyValue(page_.controlBlock(name), "ExecLogical") != "OnlyLogical") {
      error(script.begin()->second.number,
            "button " + name + " has a script but no ExecLogical=OnlyLogical: a click never runs it");
    }
  }

  // The kind code; none when the Start record is missing or its kind is unusable.
  std::optional<std::int64_t> checkStart(const std::string& name, const std::vector<Line>& lines,
                                         int blockLine) {
    // The first Start record counts. A wrong number of fields or a bad size is reported and the
    // check goes on, while an unusable kind code ends it without a kind, so the button test is
    // left out.
    auto it = std::find_if(lines.begin(), lines.end(),
                           [](const Line& l) { return util::SameText(l.name, "Start"); });
    if (it == lines.end()) {
      error(blockLine, name + " has no Start record");
      return std::nullopt;
    }
    // One more field than separators: "a<c>b<c>" has three, the last one empty. The search resumes
    // 3 characters on, behind the "<c>" just found.
    std::size_t fields = 1;
    for (auto at = it->value.find("<c>"); at != std::string_view::npos; at = it->value.find("<c>", at + 3))
      ++fields;
    if (fields != pages::StartRecord::kFieldCount) {
      error(it->number, "Start record of " + name + " has " + std::to_string(fields) + " fields, " +
                            std::to_string(pages::StartRecord::kFieldCount) + " expected");
    }
    const pages::StartRecord start = pages::GetPropertiesStr(it->value);
    const std::pair<const char*, const std::string*> sizes[] = {
        {"left", &start.ZUVLeft}, {"top", &start.ZUVTop}, {"width", &start.ZUVWidth},
        {"height", &start.ZUVHeight}};
    for (const auto& [what, value] : sizes) {
      // An empty size is accepted; only a text that does not convert is an error.
      if (!value->empty() && !util::TryStrToInt(*value))
        error(it->number, "Start record of " + name + ": " + what + " '" + *value + "' is not an integer");
    }
    auto kind = util::TryStrToInt(start.ZUVTag);
    if (!kind) {
      error(it->number, "Start record of " + name + ": kind code '" + start.ZUVTag + "' is not an integer");
      return std::nullopt;
    }
    if (controls::FindKind(*kind) == nullptr) {
      error(it->number, "Start record of " + name + ": unknown kind code " + start.ZUVTag);
      return std::nullopt;
    }
    return kind;
  }

  void checkField(const std::string& control, const Line& l) {
    std::string_view binding = l.value;
    // Splits "table.field" at the first dot. Without a dot the whole binding is the table and the
    // field is empty, which is then looked up like any other field name.
    auto dot = binding.find('.');
    std::string table(binding.substr(0, dot));
    auto t = names_.tables.find(Lower(table));
    // The loader keeps tables the database already has, so a table from elsewhere may be fine.
    if (t == names_.tables.end()) {
      warn(l.number, "Field=" + std::string(binding) + " of " + control +
                         ": tables.sql defines no table " + table);
      return;
    }
    std::string field(dot == std::string_view::npos ? std::string_view{} : binding.substr(dot + 1));
    if (!t->second.contains(Lower(field)))
      error(l.number, "Field=" + std::string(binding) + " of " + control + ": table " + table +
                          " has no field " + field);
  }

  void checkPage(const Line& l, const std::string& where, std::string_view page) {
    // A name containing "@" is passed over, since it holds a reference and cannot be compared with
    // the file names as it stands.
    if (page.empty() || page.find('@') != std::string_view::npos || names_.pages.contains(Lower(page))) return;
    const std::string name(page);
    error(l.number, where + " names page " + name + ", but pages/" + name + ".txt does not exist");
  }

  void checkControlName(const Line& l, const std::string& where, std::string name) {
    name = util::Trim(name);
    if (name.empty() || name.find('@') != std::string::npos || logic::IsShareName(name)) return;
    // A bar prefix is cut off before the lookup, because the collected names do not carry it:
    // "toppanel.Save" is looked up as "save".
    for (auto prefix : kBarPrefixes)
      if (StartsWithText(name, prefix)) name.erase(0, prefix.size());
    if (names_.controls.contains(Lower(name))) return;
    error(l.number, where + " names control " + name + ", which no page has");
  }

  void checkScript(const std::string& control, const std::map<std::int64_t, Line>& script) {
    static const logic::CommandTable table;
    // The interpreter runs lines 1, 2, … and stops at the first missing or empty one.
    std::int64_t expected = 1;
    for (const auto& [n, l] : script) {
      if (n != expected) {
        error(l.number, "script line " + std::to_string(n) + " of " + control + " follows line " +
                            std::to_string(expected - 1) + ": the script stops before it");
        break;
      }
      // An empty line matters only when another follows it; as the last one it ends the script
      // where it would end anyway.
      if (l.value.empty() && std::next(script.find(n)) != script.end()) {
        error(l.number, "script line " + std::to_string(n) + " of " + control +
                            " is empty: the script stops there");
        break;
      }
      ++expected;
    }
    // A stack of the BeginRepeat lines still open: EndRepeat closes the latest, and what is left
    // at the end was never closed. The pointers stay valid because they point into the map, which
    // does not change here.
    std::vector<const Line*> repeats;
    // Goes through the lines behind a gap as well, so their mistakes show up in the same run.
    for (const auto& [n, l] : script) {
      if (l.value.empty()) continue;
      const std::string where = "script line " + std::to_string(n) + " of " + control;
      // Tested before the table lookup to give the exact cause. The line is then left out of the
      // repeat count, so an indented BeginRepeat also makes its EndRepeat a finding.
      if (l.value.front() == ' ' || l.value.front() == '\t') {
        error(l.number, where + " begins with a space: the command is not recognised");
        continue;
      }
      const logic::CommandRow* row = table.Find(l.value);
      if (row == nullptr) {
        std::string name = util::Trim(l.value.substr(0, l.value.find('(')));
        error(l.number, where + ": unknown command " + name + " (did you mean " +
                            ClosestCommand(table, name) + "?)");
        continue;
      }
      if (row->id == Command::BeginRepeat) repeats.push_back(&l);
      if (row->id == Command::EndRepeat) {
        if (repeats.empty()) error(l.number, where + ": EndRepeat without BeginRepeat");
        else repeats.pop_back();
      }
      checkArguments(l, where, *row);
      checkReferences(l, where);
    }
    for (const Line* l : repeats)
      error(l->number, "BeginRepeat without EndRepeat in the script of " + control);
  }

  void checkArguments(const Line& l, const std::string& where, const logic::CommandRow& row) {
    const auto args = Arguments(l.value, separator_);
    for (const NameArg& a : kNameArgs) {
      // Too few arguments are no finding here; the row is just passed over.
      if (a.command != row.id || static_cast<std::size_t>(a.arg) > args.size()) continue;
      const std::string& arg = args[static_cast<std::size_t>(a.arg) - 1];
      const std::string what = where + ": " + std::string(row.name);
      if (a.page) {
        checkPage(l, what, util::Trim(arg));
      } else if (a.list) {
        for (const auto& name : Split(arg, ",")) checkControlName(l, what, name);
      } else {
        checkControlName(l, what, arg);
      }
    }
  }

  // "@" + a name that is neither a macro (replaced the way the runtime replaces them) nor a
  // control of the application stays as written: often a misspelt name, sometimes plain text.
  void checkReferences(const Line& l, const std::string& where) {
    static const logic::SessionState session;
    // A copy, because the replacement changes the text in place. Macros have to be gone before the
    // search, or their "@" would be taken for control references.
    std::string text(l.value);
    logic::ReplaceMacros(session, text);
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
      // An "@" behind a backslash is not treated as a reference.
      if (at > 0 && text[at - 1] == '\\') continue;
      std::size_t from = at + 1;
      // Steps over "?", one character and a dot, so "@?1.Save" is looked up as "Save". The length
      // test keeps the index of the dot inside the text.
      if (text.compare(from, 1, "?") == 0 && from + 3 <= text.size() && text[from + 2] == '.') from += 3;
      std::size_t end = from;
      while (end < text.size() && !controls::IsReferenceDelimiter(text[end])) ++end;
      std::string name = text.substr(from, end - from);
      // The name is empty when "@" ends the text or a delimiter follows it directly; that is taken
      // as plain text.
      if (name.empty() || names_.controls.contains(Lower(name))) continue;
      warn(l.number, where + ": @" + name + " names no control of the application");
    }
  }

  std::string file_;
  pages::PageDefinition page_;
  const AppNames& names_;
  std::string separator_;
  // Kept in page order, which is also the order in which run() checks the controls.
  std::vector<std::pair<std::string, util::SectionBounds>> blocks_;
  std::vector<std::pair<std::string, util::SectionBounds>> lists_;
  std::set<std::string> listed_;
  std::vector<Finding> findings_;
};

std::vector<fs::path> PageFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code a missing pages folder gives an empty list instead of an exception. The
  // extension is compared exactly, so "A.TXT" is not picked up.
  for (const auto& e : fs::directory_iterator(dir / "pages", ec))
    if (e.is_regular_file() && e.path().extension() == ".txt") files.push_back(e.path());
  // A directory is listed in no particular order; sorting makes the findings come out the same way
  // each time.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::string Finding::text() const {
  std::string out = file;
  if (line > 0) out += ":" + std::to_string(line);
  out += ": ";
  if (warning) out += "warning: ";
  return out + message;
}

void AddControlNames(std::string_view pageText, AppNames& names) {
  util::TextList lines(pageText);
  for (std::size_t i = 0; i < lines.count(); ++i) {
    std::string_view l = lines[i];
    // The begin marker alone is enough here. A block without its end is still known by name, so
    // scripts that refer to it get no second error.
    if (IsMarker(l) && !l.starts_with("</") && StartsWithText(MarkerName(l), pages::kControlPrefix))
      names.controls.insert(Lower(MarkerName(l).substr(pages::kControlPrefix.size())));
  }
}

AppNames ReadAppNames(const fs::path& dir) {
  AppNames names;
  for (const auto& file : PageFiles(dir)) {
    names.pages.insert(Lower(file.stem().string()));
    AddControlNames(NormalizeLineBreaks(ReadTextFile(file)), names);
  }
  std::error_code ec;
  // Without tables.sql the table map stays empty, and bindings then bring the warning about an
  // undefined table, not an error.
  if (fs::is_regular_file(dir / "tables.sql", ec)) {
    for (const auto& statement : SplitSqlStatements(ReadTextFile(dir / "tables.sql"))) {
      auto table = ParseCreateTable(statement);
      if (!table) continue;
      // Creates the entry or reuses it: two definitions of one table have their fields merged.
      auto& fields = names.tables[Lower(table->name)];
      for (const auto& c : table->columns) fields.insert(Lower(c.name));
    }
  }
  return names;
}

std::vector<Finding> CheckPage(const std::string& file, std::string_view text, const AppNames& names) {
  return PageChecker(file, text, names).run();
}

std::vector<Finding> CheckApplication(const fs::path& dir) {
  std::vector<Finding> findings;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    findings.push_back({dir.string(), 0, false, "is not a folder"});
    return findings;
  }
  const auto files = PageFiles(dir);
  if (files.empty()) {
    findings.push_back({(dir / "pages").string(), 0, false, "no page files (pages/NAME.txt)"});
    return findings;
  }
  // Must be complete before the first page is checked, since a script may name a page or control
  // that stands in a later file.
  const AppNames names = ReadAppNames(dir);
  if (!names.pages.contains("mainpage")) {
    findings.push_back({(dir / "pages").string(), 0, true,
                        "no MainPage.txt: a browser address without PageName opens MainPage"});
  }
  for (const auto& file : files) {
    // A file that cannot be read makes ReadTextFile throw, which ends the whole check instead of
    // adding a finding.
    auto page = CheckPage(file.string(), NormalizeLineBreaks(ReadTextFile(file)), names);
    findings.insert(findings.end(), page.begin(), page.end());
  }
  return findings;
}

}  // namespace torvan::apploader
