/*
 * Checks how GenerateHTMLReport turns a template and a list of token entries into output lines.
 * The template is cut at its #VYX_...# tokens; plain text and each replaced token become lines of
 * their own, and the part between an SR and an ER token is repeated per record. Values come
 * through the ReportValues interface, which a small in-memory fake implements here, so no session
 * or page is needed.
 */
#include "controls/commands/html_report.h"

#include <gtest/gtest.h>

#include <map>

namespace torvan::controls {
namespace {

// Memory tables as rows of field=value maps; "@X" in a source expands to "x".
class FakeValues : public ReportValues {
 public:
  std::map<std::string, std::vector<std::map<std::string, std::string>>> tables;
  // The row each table stands on. ForEachRecord moves it and CurrentField reads it, which is how a
  // field token inside a section gets the value of the record being repeated.
  std::map<std::string, std::size_t> current;

  std::string Substitute(std::string_view source) override {
    std::string s(source);
    if (s == "@X") return "x";
    return s;
  }
  // An unknown table or a position past the last row gives an empty text. The latter is the state
  // after a completed ForEachRecord.
  std::string CurrentField(std::string_view table, std::string_view field) override {
    auto t = tables.find(std::string(table));
    if (t == tables.end() || current[t->first] >= t->second.size()) return {};
    return t->second[current[t->first]][std::string(field)];
  }
  // The body stops the loop by returning false, and the table then stays on that row.
  void ForEachRecord(std::string_view table, const std::function<bool()>& body) override {
    auto t = tables.find(std::string(table));
    if (t == tables.end()) return;
    for (current[t->first] = 0; current[t->first] < t->second.size(); ++current[t->first]) {
      if (!body()) return;
    }
  }
};

struct ReportCase {
  std::string name, templ, data;
  std::vector<std::string> lines;
};

class ReportTable : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTable, Generates) {
  FakeValues v;
  v.tables["T"] = {{{"a", "1"}, {"b", "p"}}, {{"a", "2"}, {"b", "q"}}};
  v.tables["Empty"] = {};
  // The old line must be gone afterwards: the generator replaces the list and does not append to
  // it.
  util::TextList out{"stale"};
  GenerateHTMLReport(out, GetParam().templ, GetParam().data, v);
  EXPECT_EQ(out.lines(), GetParam().lines);
}

// An entry is token, source, kind, with semicolons between entries. Kind 0 substitutes the source,
// kind 1 reads table.field from the current record. In "Section" table T has two rows, so the part
// between the marks comes out twice, with 1 and 2; in "Nested" the inner table is empty, which
// leaves just the brackets of each outer row. A token without an entry vanishes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTable,
    ::testing::Values(
        ReportCase{"Value", "A#VYX_X#B", "#VYX_X#,5,0", {"A", "5", "B"}},
        ReportCase{"Macro", "#VYX_X#", "#VYX_X#,@X,0", {"x"}},
        ReportCase{"NoEntry", "A#VYX_Y#B", "#VYX_X#,5,0", {"A", "B"}},
        ReportCase{"SecondEntry", "#VYX_Y#", "#VYX_X#,5,0;#VYX_Y#,6,0", {"6"}},
        ReportCase{"Section",
                   "<t>#VYX_SRr#<tr>#VYX_A#</tr>#VYX_ERr#</t>",
                   "#VYX_SRr#,T,0;#VYX_A#,T.a,1",
                   {"<t>", "<tr>", "1", "</tr>", "<tr>", "2", "</tr>", "</t>"}},
        ReportCase{"EmptySection", "a#VYX_SRr#x#VYX_ERr#b", "#VYX_SRr#,Empty,0", {"a", "b"}},
        ReportCase{"NotEnd", "a#VYX_SRrows#x", "", {"a", "   #VYX_SRrows# Not End"}},
        ReportCase{"Nested",
                   "#VYX_SRo#[#VYX_SRi##VYX_B##VYX_ERi#]#VYX_ERo#",
                   "#VYX_SRo#,T,0;#VYX_SRi#,Empty,0;#VYX_B#,T.b,1",
                   {"[", "]", "[", "]"}},
        ReportCase{"Unterminated", "a#VYX_open and more", "", {"a", "#VYX_open and more"}},
        ReportCase{"UnterminatedInSection",
                   "#VYX_SRr#x#VYX_bad#VYX_ERr#tail",
                   "#VYX_SRr#,T,0",
                   {"x", "#VYX_bad"}},
        ReportCase{"NoTokens", "plain", "", {"plain"}}, ReportCase{"Empty", "", "", {}}),
    [](const auto& p) { return p.param.name; });

// Only values read from a table are escaped, so record text can neither open a tag nor leave the
// attribute it stands in.
TEST(Report, FieldsAreEscapedForTheirPlace) {
  FakeValues v;
  v.tables["T"] = {{{"a", "<img src=x onerror=alert(1)>"}, {"b", "\" onclick=\"alert(1)"}}};
  util::TextList out;
  GenerateHTMLReport(out, "<td title=\"#VYX_B#\">#VYX_A#</td>#VYX_L#",
                     "#VYX_A#,T.a,1;#VYX_B#,T.b,1;#VYX_L#,<b>x</b>,0", v);
  // What the maker wrote as an entry's source stays HTML.
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"<td title=\"", "&quot; onclick=&quot;alert(1)",
                                                   "\">", "&lt;img src=x onerror=alert(1)&gt;",
                                                   "</td>", "<b>x</b>"}));
}

TEST(Report, UnterminatedTokenEndsTheScan) {
  // A template of many unterminated starts must not make the generator loop.
  FakeValues v;
  // After the first character there is no further #, so the token never closes and the text must
  // come out as one unchanged line.
  std::string templ = "#VYX_";
  for (int i = 0; i < 10000; ++i) templ += "VYX_ ";
  util::TextList out;
  GenerateHTMLReport(out, templ, "", v);
  ASSERT_EQ(out.count(), 1u);
  EXPECT_EQ(out[0], templ);
}

}  // namespace
}  // namespace torvan::controls
