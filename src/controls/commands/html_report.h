#pragma once
// The HTML report generator: a template whose "#VYX_..." tokens are replaced by values, with
// repeated sections ("#VYX_SR..." ... "#VYX_ER...") generated once per record of a memory table.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "util/text_list.h"

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::controls {

// Where the generator takes its values from.
class ReportValues {
 public:
  virtual ~ReportValues() = default;
  // An entry's source with the macros expanded (the page -2 substitution).
  virtual std::string Substitute(std::string_view source) = 0;
  // A field of the current record of a memory table (empty when there is none).
  virtual std::string CurrentField(std::string_view table, std::string_view field) = 0;
  // Runs body once per record of the table, from the first to the last, with that record
  // current; stops when body returns false. A missing table has no records.
  virtual void ForEachRecord(std::string_view table, const std::function<bool()>& body) = 0;
};

// Output beyond this many characters stops the generation (a section repeated over large tables
// inside other repeated sections could otherwise exhaust memory).
inline constexpr std::size_t kMaxReportChars = 64u << 20;

// Fills output from the template text and the data description (entries token,source,flag
// separated by ";"). Each non-empty piece of text or value becomes one line. An unterminated
// "#VYX_" copies the rest of the template as text and ends the generation; a repeated section
// without its end token ends it with "   " + token + " Not End".
void GenerateHTMLReport(util::TextList& output, std::string_view templateText,
                        std::string_view reportData, ReportValues& values);

// Call_HTMLReport: the template is the file ReportName in the Report folder of SystemPath
// ("Not Find File : " + ReportName when there is none); values come from the session's memory
// tables and macros.
void Call_HTMLReport(pages::PagesHost& host, util::TextList& OutputReport,
                     std::string_view ReportName, std::string_view ReportData);

// The text of a template file: kept as it is when it is UTF-8, else read in the server's 8-bit
// code page.
std::string TemplateFileText(const std::string& bytes);

}  // namespace torvan::controls
