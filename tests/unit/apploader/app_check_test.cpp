/*
 * Feeds small page texts to CheckPage and whole folders to CheckApplication and compares the
 * findings, position included, with the expected text. The helpers build pages with a fixed number
 * of lines before the part under test, so the line numbers in the expectations depend on their
 * exact layout. Names() stands in for the rest of an application, giving CheckPage the pages,
 * controls and tables that references are looked up in. Two tests read the project's own example
 * folders and user guide, so a change there can fail them too.
 */
#include "apploader/app_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "unit/data/test_process.h"

namespace torvan::apploader {
namespace {

namespace fs = std::filesystem;

// A Start record of 28 fields beginning with the given ones.
std::string Padded(const std::string& fields) {
  // Adds separators until there are 27, which makes 28 fields. For "16<c>36<c>9<c>100<c>30" the
  // loop below counts 4 and appends 23 more, each opening an empty field.
  std::string s = "Start=" + fields;
  int separators = 0;
  for (auto at = fields.find("<c>"); at != std::string::npos; at = fields.find("<c>", at + 3)) ++separators;
  for (; separators < 27; ++separators) s += "<c>";
  return s;
}
// … with the given kind code.
std::string Start(const std::string& kind) { return Padded("16<c>36<c>" + kind + "<c>100<c>30"); }

// A page whose line 5 onward is `body`: lines 1-3 are <Config>, line 4 <Controls>.
std::string Page(const std::string& list, const std::string& body) {
  return "<Config>\nLogicalFunctionVarCh=;\n</Config>\n<Controls>\n" + list + "</Controls>\n" + body;
}

std::string ReadAll(const fs::path& file) {
  // Binary mode keeps the line breaks as the file holds them, since the text is compared character
  // by character.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names are in lower case while the pages write MainPage, E1 or Visitors.Name, so the tests
// also show that look-ups ignore case. "elsewhere" is a control that no test page defines: a
// reference to it must be accepted because another page of the application may own it.
AppNames Names() {
  AppNames n;
  n.pages = {"mainpage", "listpage"};
  n.controls = {"b1", "e1", "g1", "elsewhere"};
  n.tables["visitors"] = {"torvanbh", "name", "phone"};
  return n;
}

// One faulty page; `what` labels the case in the failure output.
struct BadPage {
  const char* what;
  std::string text;
  std::string expected;  // the first finding, "FILE:LINE: message"
};

TEST(AppCheck, ReportsEachProblemAtItsLine) {
  const std::string e1 = "<Control_E1>\n" + Start("1") + "\n";
  const std::string b1 = "<Control_B1>\n" + Start("9") + "\nExecLogical=OnlyLogical\n";
  // Expectations with "warning:" after the position are the milder findings, the others are
  // errors. Rows that need a malformed Start record write it out or call Padded themselves: the
  // short one has only 3 fields, and "wide" sits in the fourth field, which is read as the width.
  // The flat-format row avoids Page() because its first line has to be empty.
  const BadPage cases[] = {
      {"missing end marker", Page("E1=Control\n", "<Control_E1>\n" + Start("1") + "\n"),
       "P.txt:7: <Control_E1> has no end marker </Control_E1>"},
      {"end without begin", Page("", "</Control_X>\n"), "P.txt:6: </Control_X> has no begin marker <Control_X>"},
      {"flat format", "\n<Config>\n</Config>\n", "P.txt:1: the first line is not <Config>: the page would be read in the older flat format"},
      {"short Start record", Page("E1=Control\n", "<Control_E1>\nStart=1<c>2<c>1\n</Control_E1>\n"),
       "P.txt:8: Start record of E1 has 3 fields, 28 expected"},
      {"kind not a number", Page("E1=Control\n", "<Control_E1>\n" + Start("edit") + "\n</Control_E1>\n"),
       "P.txt:8: Start record of E1: kind code 'edit' is not an integer"},
      {"size not a number", Page("E1=Control\n", "<Control_E1>\n" + Padded("1<c>2<c>1<c>wide<c>30") + "\n</Control_E1>\n"),
       "P.txt:8: Start record of E1: width 'wide' is not an integer"},
      {"unknown kind", Page("E1=Control\n", "<Control_E1>\n" + Start("77") + "\n</Control_E1>\n"),
       "P.txt:8: Start record of E1: unknown kind code 77"},
      {"listed without block", Page("E9=Control\n", ""), "P.txt:5: E9 is listed in <Controls> but has no block <Control_E9>"},
      {"unknown container type", Page("E1=Box\n", e1 + "</Control_E1>\n"),
       "P.txt:5: <Controls> line E1=Box: the type must be Control, Panel or PageControl"},
      {"unknown command", Page("E1=Control\n", e1 + "ExecLogical.SQLString1=WriteInfoToControll(E1;x)\n</Control_E1>\n"),
       "P.txt:9: script line 1 of E1: unknown command WriteInfoToControll (did you mean WriteInfoToControl?)"},
      {"gap in the numbering", Page("E1=Control\n", e1 + "ExecLogical.SQLString1=ClearControl(E1)\nExecLogical.SQLString3=ClearControl(E1)\n</Control_E1>\n"),
       "P.txt:10: script line 3 of E1 follows line 1: the script stops before it"},
      {"empty line inside", Page("E1=Control\n", e1 + "ExecLogical.SQLString1=\nExecLogical.SQLString2=ClearControl(E1)\n</Control_E1>\n"),
       "P.txt:9: script line 1 of E1 is empty: the script stops there"},
      {"leading space", Page("E1=Control\n", e1 + "ExecLogical.SQLString1= ClearControl(E1)\n</Control_E1>\n"),
       "P.txt:9: script line 1 of E1 begins with a space: the command is not recognised"},
      {"unknown control", Page("E1=Control\n", e1 + "ExecLogical.SQLString1=ClearControl(E1,Nobody)\n</Control_E1>\n"),
       "P.txt:9: script line 1 of E1: ClearControl names control Nobody, which no page has"},
      {"unknown page", Page("E1=Control\n", e1 + "ExecLogical.SQLString1=OpenZUVPage(0;NoPage;1)\n</Control_E1>\n"),
       "P.txt:9: script line 1 of E1: OpenZUVPage names page NoPage, but pages/NoPage.txt does not exist"},
      {"unknown resident page", Page("", "<Control_Body>\nTSRPageName=Gone\n</Control_Body>\n"),
       "P.txt:7: TSRPageName names page Gone, but pages/Gone.txt does not exist"},
      {"@ reference to nothing", Page("E1=Control\n", e1 + "ExecLogical.SQLString1=WriteInfoToControl(E1;@Nobody)\n</Control_E1>\n"),
       "P.txt:9: warning: script line 1 of E1: @Nobody names no control of the application"},
      {"button without OnlyLogical", Page("B1=Control\n", "<Control_B1>\n" + Start("9") + "\nExecLogical.SQLString1=ClearControl(E1)\n</Control_B1>\n"),
       "P.txt:9: button B1 has a script but no ExecLogical=OnlyLogical: a click never runs it"},
      {"BeginRepeat without EndRepeat", Page("B1=Control\n", b1 + "ExecLogical.SQLString1=BeginRepeat(0;3;2;;0)\nExecLogical.SQLString2=ClearControl(E1)\n</Control_B1>\n"),
       "P.txt:10: BeginRepeat without EndRepeat in the script of B1"},
      {"EndRepeat without BeginRepeat", Page("B1=Control\n", b1 + "ExecLogical.SQLString1=EndRepeat(2)\n</Control_B1>\n"),
       "P.txt:10: script line 1 of B1: EndRepeat without BeginRepeat"},
      {"unknown table", Page("E1=Control\n", e1 + "Field=Visitor.Name\n</Control_E1>\n"),
       "P.txt:9: warning: Field=Visitor.Name of E1: tables.sql defines no table Visitor"},
      {"unknown field", Page("E1=Control\n", e1 + "Field=Visitors.Nmae\n</Control_E1>\n"),
       "P.txt:9: Field=Visitors.Nmae of E1: table Visitors has no field Nmae"},
      {"block in no list", Page("", e1 + "</Control_E1>\n"),
       "P.txt:6: warning: <Control_E1> is in no control list: the control is never created"},
  };
  for (const auto& c : cases) {
    auto findings = CheckPage("P.txt", c.text, Names());
    // front() needs at least one finding, so a page without any ends the test here. A wrong text
    // only fails its own case and the loop goes on.
    ASSERT_FALSE(findings.empty()) << c.what;
    // Just the first finding is compared; a faulty page may cause further ones without failing the
    // case.
    EXPECT_EQ(findings.front().text(), c.expected) << c.what;
  }
}

// Gathers forms that resemble faults but are legal: a <div> without an end tag inside <JSCode>, a
// control named through its panel (TopPanel.Elsewhere), @NOW, @ShareValue[19] and @ShareList(x),
// which are no control names, and a repeat block that is closed. A warning fails this test as well
// as an error.
TEST(AppCheck, AcceptsAPageWithoutProblems) {
  const std::string page = Page("E1=Control\nB1=Control\n",
                                "<Control_E1>\n" + Start("1") + "\nField=Visitors.Name\n"
                                "<JSFuntion>\n<JSCode>\n<div>\n</JSCode>\n</JSFuntion>\n</Control_E1>\n"
                                "<Control_B1>\n" + Start("9") + "\nExecLogical=OnlyLogical\n"
                                "ExecLogical.SQLString1=BeginRepeat(0;2;2,3;;0)\n"
                                "ExecLogical.SQLString2=WriteInfoToControl(TopPanel.Elsewhere;@E1 @NOW @ShareValue[19] @ShareList(x))\n"
                                "ExecLogical.SQLString3=EndRepeat(4)\n"
                                "ExecLogical.SQLString4=OpenZUVPage(0;ListPage;1)\n</Control_B1>\n");
  auto findings = CheckPage("P.txt", page, Names());
  // Reporting each finding by its text tells more than a check for an empty list would.
  for (const auto& f : findings) ADD_FAILURE() << f.text();
}

// The folders the project ships pass clean, and the loader refuses a folder with errors.
TEST(AppCheck, ShippedApplicationsAreClean) {
  for (const char* app : {"demo/app", "examples/visitor-log"}) {
    // Warnings count here too, so an example folder has to be free of both kinds.
    auto findings = CheckApplication(fs::path(TORVAN_SOURCE_DIR) / app);
    for (const auto& f : findings) ADD_FAILURE() << f.text();
  }
}

// The user guide shows the visitor log file by file, as the folder holds it.
TEST(AppCheck, TheGuideShowsTheVisitorLogAsItStands) {
  const fs::path root(TORVAN_SOURCE_DIR);
  const std::string guide = ReadAll(root / "docs" / "user-guide.md");
  for (const char* file : {"tables.sql", "seed.sql", "frame.txt", "pages/MainPage.txt",
                           "pages/VisitorForm.txt", "pages/VisitorList.txt"}) {
    // The guide must introduce a file in exactly this form: the path in backquotes, a colon, an
    // empty line and the opening fence.
    const std::string heading = std::string("`examples/visitor-log/") + file + "`:\n\n```";
    auto at = guide.find(heading);
    // Without a match, `at` would be npos and the positions computed from it meaningless, so the
    // test stops at the first file that is not shown.
    ASSERT_NE(at, std::string::npos) << file;
    // Skips the rest of the fence line, which may carry a language name, so the text starts on the
    // line after it.
    auto body = guide.find('\n', at + heading.size()) + 1;
    // The block ends where the closing fence begins, so its last line break belongs to the
    // compared text. A file that does not end with a line break would therefore differ from its
    // copy in the guide.
    auto end = guide.find("```\n", body);
    EXPECT_EQ(guide.substr(body, end - body), ReadAll(root / "examples" / "visitor-log" / file)) << file;
  }
}

TEST(AppCheck, FindingsNameTheFileAsGiven) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "pages");
  std::ofstream(dir.path() / "pages" / "MainPage.txt") << "<Config>\r\n</Config>\r\n<Controls>\r\nX=Control\r\n</Controls>\r\n";
  auto findings = CheckApplication(dir.path());
  // Exactly one finding: the folder has neither tables.sql nor frame.txt, and their absence adds
  // none.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].text(), (dir.path() / "pages" / "MainPage.txt").string() +
                                    ":4: X is listed in <Controls> but has no block <Control_X>");
  EXPECT_TRUE(HasErrors(findings));
}

}  // namespace
}  // namespace torvan::apploader
