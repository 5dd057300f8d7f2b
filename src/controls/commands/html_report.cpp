/*
 * Fills a report template by copying its plain text to a list and replacing each token with a
 * value. The report data says what a token stands for, and a section token repeats the text up to
 * its end token once per record of a memory table. Table access goes through ReportValues, whose
 * session-backed form moves the table's own cursor, so that fields inside a section come from the
 * record being repeated. An HTML scanner follows the output, because how a field is written
 * depends on where it lands.
 */
#include "controls/commands/html_report.h"

#include <vector>

#include "controls/commands/command_common.h"
#include "controls/html_place.h"
#include "controls/values.h"
#include "data/memtable/memtable_commands.h"
#include "logic/host.h"
#include "logic/session_state.h"
#include "util/codepage.h"
#include "util/items.h"
#include "util/paths.h"
#include "util/text.h"

namespace torvan::controls {

namespace {

constexpr std::string_view kTokenStart = "#VYX_";
// Begins with kTokenStart, so one search finds both kinds of token and the longer prefix then
// tells sections apart.
constexpr std::string_view kSectionStart = "#VYX_SR";

// Serves a single report: the size and the HTML state build up over all pieces, including those
// made by nested Generate calls.
class Generator {
 public:
  Generator(util::TextList& out, std::string_view reportData, ReportValues& values)
      : out_(out), values_(values) {
    std::size_t start = 0;
    while (true) {
      const std::size_t semi = reportData.find(';', start);
      // On the last entry semi is npos, and substr cuts the oversized length to what is left.
      // "a;b" gives "a" and "b"; empty data gives one empty entry.
      entries_.emplace_back(reportData.substr(start, semi - start));
      if (semi == std::string_view::npos) break;
      start = semi + 1;
    }
  }

  // False when the generation must stop (a missing end token or the size bound).
  bool Generate(std::string_view text) {
    std::size_t pos = 0;
    while (true) {
      const std::size_t p = text.find(kTokenStart, pos);
      if (p == std::string_view::npos) return Append(text.substr(pos));
      if (!Append(text.substr(pos, p - pos))) return false;
      // The search starts behind the prefix, since the prefix itself begins with '#'.
      const std::size_t q = text.find('#', p + kTokenStart.size());
      // A token that never closes: the rest is plain text, so the scan always moves forward.
      if (q == std::string_view::npos) {
        Append(text.substr(p));
        return false;
      }
      // The token keeps both '#' signs, as the entries must spell it. With "#VYX_A#" at p = 10, q
      // is 16, the length 7 and the next scan starts at 17.
      const std::string_view token = text.substr(p, q - p + 1);
      pos = q + 1;
      if (!token.starts_with(kSectionStart)) {
        if (!Append(Value(token))) return false;
        continue;
      }
      std::string endToken(token);
      // Index 5 is the 'S' of the section prefix: "#VYX_SR1#" is closed by "#VYX_ER1#".
      endToken[5] = 'E';
      // The first matching end token closes the section, so a section nested in another needs a
      // token of its own.
      const std::size_t e = text.find(endToken, pos);
      if (e == std::string_view::npos) {
        Append("   " + std::string(token) + " Not End");
        return false;
      }
      const std::string_view body = text.substr(pos, e - pos);
      // Stays true when there is no record to repeat; the body is then left out and the scan goes
      // on.
      bool ok = true;
      values_.ForEachRecord(Value(token), [&] {
        // The result is used twice: returned, it stops the record loop; kept in ok, it stops this
        // call too, as ForEachRecord itself returns nothing.
        ok = Generate(body);
        return ok;
      });
      if (!ok) return false;
      pos = e + endToken.size();
    }
  }

 private:
  bool Append(std::string_view piece) {
    if (piece.empty()) return true;
    // A piece that would pass the bound is dropped whole. Only the pieces' bytes count, not the
    // line ends.
    if (size_ + piece.size() > kMaxReportChars) return false;
    size_ += piece.size();
    out_.add(std::string(piece));
    // The pieces become the lines of the report file.
    html_.Feed(piece);
    // Fed as well, so that the scanner's state matches the file, where a line end follows each
    // piece.
    html_.Feed("\r\n");
    return true;
  }

  // An entry reads "token,source,flag". The first one whose token matches decides; a token with no
  // entry becomes empty text.
  std::string Value(std::string_view token) {
    for (const std::string& entry : entries_) {
      if (util::GetItem(entry, ",", 1) != token) continue;
      const std::string source = values_.Substitute(util::GetItem(entry, ",", 2));
      // Only the flag "1" makes the source a field reference; otherwise the substituted source is
      // itself the value.
      if (util::GetItem(entry, ",", 3) != "1") return source;
      const std::string_view s(source);
      // Split at the first dot: "T1.Name" reads field "Name" of table "T1". Without a dot the
      // whole text is the table and the field is empty.
      const std::size_t dot = s.find('.');
      // A field is data: escaped for its place in the template, which the maker wrote as HTML.
      return PlaceValue(html_.Place(),
                        dot == std::string_view::npos
                            ? values_.CurrentField(s, "")
                            : values_.CurrentField(s.substr(0, dot), s.substr(dot + 1)));
    }
    return {};
  }

  util::TextList& out_;
  ReportValues& values_;
  std::vector<std::string> entries_;
  std::size_t size_ = 0;
  HtmlScanner html_;  // the report so far, read as HTML
};

// Answers from the live session. The table list may be null, which is treated like an unknown
// table: empty fields and no records.
class SessionReportValues : public ReportValues {
 public:
  explicit SessionReportValues(pages::PagesHost& host)
      : host_(host), tables_(host.Logic().MemoryTables()) {}

  std::string Substitute(std::string_view source) override {
    std::string s(source);
    ReplaceMyCreateControlValue(host_, s, -2);
    return s;
  }
  std::string CurrentField(std::string_view table, std::string_view field) override {
    data::MemoryTable* t = tables_ ? tables_->ReturnClientDataSet(table) : nullptr;
    if (t == nullptr || t->empty() || t->eof()) return {};
    return t->text(field);
  }
  void ForEachRecord(std::string_view table, const std::function<bool()>& body) override {
    data::MemoryTable* t = tables_ ? tables_->ReturnClientDataSet(table) : nullptr;
    if (t == nullptr) return;
    // A loop that runs to its end leaves the table at eof, so a field of it placed after the
    // section comes out empty unless the cursor is moved again.
    for (t->first(); !t->eof() && !t->empty(); t->next()) {
      if (!body()) return;
    }
  }

 private:
  pages::PagesHost& host_;
  data::MemoryTableList* tables_;
};

}  // namespace

void GenerateHTMLReport(util::TextList& output, std::string_view templateText,
                        std::string_view reportData, ReportValues& values) {
  output.clear();
  // The result is not needed: after an early stop, the pieces made so far stay in the output as
  // the report.
  Generator(output, reportData, values).Generate(templateText);
}

std::string TemplateFileText(const std::string& bytes) {
  // Bytes that are valid UTF-8, plain ASCII included, are kept; anything else is read in the 8-bit
  // code page.
  return util::IsValidUtf8(bytes) ? bytes : util::FromAnsi(bytes);
}

void Call_HTMLReport(pages::PagesHost& host, util::TextList& OutputReport,
                     std::string_view ReportName, std::string_view ReportData) {
  const std::string& systemPath = host.Logic().Session().SystemPath;
  const auto bytes = util::ReadFileInside(systemPath, "Report/" + std::string(ReportName));
  if (!bytes) {
    // A template that cannot be read gives a one-line report with this message instead of an error
    // to the caller.
    OutputReport.clear();
    OutputReport.add("Not Find File : " + std::string(ReportName));
    return;
  }
  SessionReportValues values(host);
  GenerateHTMLReport(OutputReport, TemplateFileText(*bytes), ReportData, values);
}

}  // namespace torvan::controls
