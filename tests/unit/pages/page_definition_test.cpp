/*
 * Checks how page texts are read, shared and converted, starting with single lookups and ending
 * with bulk input. The two parameterised suites pin the rules for finding a block and for reading
 * a key from it, and the later tests lean on those rules when they read values back from whole
 * pages. Tests share no state: each builds its own PageDefinition or TextList from literal text.
 * Expansion and conversion write their result into the list or page passed in, so those tests
 * compare that object afterwards.
 */
#include "pages/page_definition.h"

#include <gtest/gtest.h>

#include "logic/run.h"
#include "logic/script_block.h"

#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace torvan::pages {
namespace {

using util::TextList;

// Both overloads copy into a plain vector, so that a block view and a whole list can be compared
// with the same literal lists and a mismatch prints its elements.
std::vector<std::string> V(Lines l) { return {l.begin(), l.end()}; }
std::vector<std::string> V(const TextList& l) { return l.lines(); }

struct SectionCase {
  const char* what;
  std::string text;
  std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SectionCase. A failing case then shows its label instead of the raw bytes of the struct.
void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.what; }

class SectionRules : public ::testing::TestWithParam<SectionCase> {};

// An absent section and an empty one both come back as no lines, so an expected {} covers either;
// the label tells which is meant.
TEST_P(SectionRules, FindsTheSectionOfControlA) {
  const auto& c = GetParam();
  PageDefinition page(c.text);
  EXPECT_EQ(V(page.controlBlock("A")), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Page, SectionRules,
    ::testing::Values(
        SectionCase{"plain", "<Control_A>\r\nx=1\r\ny=2\r\n</Control_A>\r\n", {"x=1", "y=2"}},
        SectionCase{"lone CR and LF end lines", "<Control_A>\rx=1\ny=2\r</Control_A>", {"x=1", "y=2"}},
        SectionCase{"letter case of markers ignored", "<CONTROL_a>\nx=1\n</control_A>", {"x=1"}},
        SectionCase{"trailing blank is not a marker", "<Control_A> \nx=1\n</Control_A>", {}},
        SectionCase{"leading blank is not a marker", " <Control_A>\nx=1\n</Control_A>", {}},
        SectionCase{"first block wins", "<Control_A>\nx=1\n</Control_A>\n<Control_A>\nx=2\n</Control_A>",
                    {"x=1"}},
        SectionCase{"end marker above begin: empty",
                    "</Control_A>\n<Control_A>\nx=1\n</Control_A>", {}},
        SectionCase{"end marker is searched from the top, not after the begin",
                    "<Control_A>\nx=1\n<Control_A>\nx=2\n</Control_A>", {"x=1", "<Control_A>", "x=2"}},
        SectionCase{"missing end", "<Control_A>\nx=1", {}},
        SectionCase{"missing begin", "x=1\n</Control_A>", {}},
        SectionCase{"empty section", "<Control_A>\n</Control_A>", {}},
        SectionCase{"other block name", "<Control_AB>\nx=1\n</Control_AB>", {}}));

struct PropertyCase {
  std::vector<std::string> lines;
  std::string key;
  std::string expected;
};

void PrintTo(const PropertyCase& c, std::ostream* os) { *os << "key " << c.key; }

class PropertyRules : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(PropertyRules, Value) {
  const auto& c = GetParam();
  EXPECT_EQ(PropertyValue(Lines(c.lines), c.key), c.expected);
}

// A line is split at its first '=', so "caption=a=b" yields the value "a=b". Letter case of the
// key is ignored and the first matching line wins. A line without '=' is passed over and does not
// end the search, which is why "Caption" followed by "Caption=x" gives "x". A blank before '='
// belongs to the key, so "Caption =x" does not match "Caption".
INSTANTIATE_TEST_SUITE_P(
    Page, PropertyRules,
    ::testing::Values(PropertyCase{{"caption=a=b"}, "Caption", "a=b"},
                      PropertyCase{{"Caption=1", "Caption=2"}, "caption", "1"},
                      PropertyCase{{"Caption"}, "Caption", ""},
                      PropertyCase{{"Caption", "Caption=x"}, "Caption", "x"},
                      PropertyCase{{"Caption =x"}, "Caption", ""},
                      PropertyCase{{"=x"}, "", "x"},
                      PropertyCase{{"A=1"}, "B", ""},
                      PropertyCase{{"标题=值"}, "标题", "值"}));

TEST(PageDefinition, PropertyOfControlAndBodyAndConfig) {
  PageDefinition page(
      "<Config>\nLogicalFunctionVarCh=|\n</Config>\n<Control_Body>\nTitle=T\n</Control_Body>\n"
      "<Control_E1>\nStart=1<c>2<c>3\nCaption=x=y\n</Control_E1>\n");
  // Body is stored as <Control_Body>, so it is read through the same call as an ordinary control.
  EXPECT_EQ(GetAControlOnePropertie(page, "Body", "title"), "T");
  EXPECT_EQ(GetAControlOnePropertie(page, "E1", "caption"), "x=y");
  EXPECT_EQ(GetAControlOnePropertie(page, "E2", "caption"), "");
  EXPECT_EQ(GetAControlOnePropertie(page, "E1", "Missing"), "");
  EXPECT_EQ(PageLogicalVarCh(page), "|");
  // The old entry proves that the result replaces the list instead of being appended; an unknown
  // control therefore leaves it empty.
  TextList props{"old"};
  GetAControlPropertiesList(props, page, "e1");
  EXPECT_EQ(V(props), (std::vector<std::string>{"Start=1<c>2<c>3", "Caption=x=y"}));
  GetAControlPropertiesList(props, page, "none");
  EXPECT_TRUE(props.empty());
  // A Config block without the separator key falls back to ";".
  EXPECT_EQ(PageLogicalVarCh(PageDefinition("<Config>\n</Config>")), ";");
}

TEST(PageDefinition, IndexFollowsEdits) {
  PageDefinition page("<Control_A>\nx=1\n</Control_A>");
  // Looking the value up before the change matters: anything remembered from the old text would
  // then show as a stale "1" in the next lookup.
  EXPECT_EQ(page.controlProperty("A", "x"), "1");
  // Puts a second A block above the existing one. The first block wins, so x turns from 1 to 0
  // although the old lines are still in the text. Each insert position counts on the insert before
  // it.
  page.edit([](TextList& l) { l.insert(0, "<Control_A>"), l.insert(1, "x=0"), l.insert(2, "</Control_A>"); });
  EXPECT_EQ(page.controlProperty("A", "x"), "0");
  PageDefinition copy = page;
  copy.setText("<Control_A>\nx=9\n</Control_A>");
  EXPECT_EQ(copy.controlProperty("A", "x"), "9");
  EXPECT_EQ(page.controlProperty("A", "x"), "0");
  // Copies and moves stay valid when the source goes away.
  auto source = std::make_unique<PageDefinition>("<Control_Z>\nz=5\n</Control_Z>");
  EXPECT_EQ(source->controlProperty("Z", "z"), "5");
  // The copy has to be taken before the move, which may leave the source without its text.
  // Destroying the source afterwards shows that neither object still refers to it.
  PageDefinition copied = *source;
  PageDefinition moved = std::move(*source);
  source.reset();
  EXPECT_EQ(copied.controlProperty("z", "Z"), "5");
  EXPECT_EQ(moved.controlProperty("Z", "z"), "5");
  copied = moved;
  // Clearing the object that was assigned from must not reach the one that received its text.
  moved.clear();
  EXPECT_EQ(copied.controlProperty("Z", "z"), "5");
  EXPECT_EQ(moved.controlProperty("Z", "z"), "");
  page.assign(TextList{"<Control_B>", "y=2", "</Control_B>"});
  EXPECT_EQ(page.controlProperty("A", "x"), "");
  EXPECT_EQ(page.controlProperty("B", "y"), "2");
}

// A control's script block is built once per text: a run holding it keeps its lines when the page
// is replaced or edited, and the next run gets the new lines.
TEST(PageDefinition, ControlScriptsAreSharedUntilTheTextChanges) {
  PageDefinition page("<Control_B>\nExecLogical.SQLString1=One()\n</Control_B>");
  const auto held = page.controlScript("B");
  ASSERT_EQ(held->CommandOfLine(1), "One()");
  // Compares the handles, not the lines: a second request has to return the very same block.
  EXPECT_EQ(page.controlScript("B"), held);
  EXPECT_EQ(V(page.controlScript("b")->lines), V(logic::ControlBlock(page.lines(), "b")));
  // Three routes to a new text: replacing it, editing one line in place, and assigning another
  // definition. In the edit, index 1 is the line below the begin marker.
  const std::pair<const char*, std::function<void(PageDefinition&)>> changes[] = {
      {"replaced", [](PageDefinition& p) { p.setText("<Control_B>\nExecLogical.SQLString1=Two()\n</Control_B>"); }},
      {"edited", [](PageDefinition& p) { p.edit([](TextList& l) { l[1] = "ExecLogical.SQLString1=Two()"; }); }},
      {"assigned", [](PageDefinition& p) { p = PageDefinition("<Control_B>\nExecLogical.SQLString1=Two()\n</Control_B>"); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // Each route needs a fresh page, because the previous one left "Two()" behind. The old block
    // is fetched before the change so that both versions can be checked after it.
    PageDefinition p("<Control_B>\nExecLogical.SQLString1=One()\n</Control_B>");
    const auto before = p.controlScript("B");
    change(p);
    EXPECT_EQ(before->CommandOfLine(1), "One()");
    EXPECT_EQ(p.controlScript("B")->CommandOfLine(1), "Two()");
  }
}

// Definitions set from the same string share one text; a change gives the changed one its own,
// and a holder keeps the old lines where they were.
TEST(PageDefinition, EqualTextsAreSharedAndCopiedOnChange) {
  const std::string text = "<Config>\nA=1\n</Config>\n<Control_B>\nExecLogical.SQLString1=One()\n</Control_B>";
  // b is built from a separate copy of the string and c is filled later through setText, so
  // sharing has to follow from equal content and not from a common buffer or constructor.
  PageDefinition a(text), b{std::string(text)}, c;
  c.setText(text);
  // Addresses are compared because equal contents would also pass for two separate texts.
  EXPECT_EQ(&a.lines(), &b.lines());
  EXPECT_EQ(&a.lines(), &c.lines());
  EXPECT_EQ(a.controlScript("B"), c.controlScript("B"));
  const PageDefinition copy = a;
  EXPECT_EQ(&copy.lines(), &a.lines());
  // This raw pointer owns nothing. The hold taken next is what entitles a reader to keep using the
  // old lines once the edit has moved a to a text of its own.
  const util::TextList* before = &a.lines();
  const auto hold = a.hold();
  a.edit([](TextList& l) { l[1] = "A=2"; });
  EXPECT_EQ(a.configValue("A"), "2");
  // std::as_const gives all three pointers the same const type as &copy; with mixed types the
  // braced list could not be deduced.
  for (const PageDefinition* other : {&std::as_const(b), &std::as_const(c), &copy}) EXPECT_EQ(other->configValue("A"), "1");
  EXPECT_EQ((*before)[1], "A=1");  // still there: held
  a.setText("<Config>\nA=3\n</Config>");
  EXPECT_EQ(a.configValue("A"), "3");
  EXPECT_EQ(b.configValue("A"), "1");
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.configValue("A"), "");
}

TEST(StartRecord, SplitsIntoTwentyEightFields) {
  StartRecord r = GetPropertiesStr("10<c>20<c>1");
  EXPECT_EQ(r.ZUVLeft, "10");
  EXPECT_EQ(r.ZUVTop, "20");
  EXPECT_EQ(r.ZUVTag, "1");
  for (int n = 4; n <= 28; ++n) EXPECT_EQ(r.field(n), "") << n;

  std::string all;
  // Makes field n hold the number n, so each named member checked below reveals its position, such
  // as 7 for the caption.
  for (int n = 1; n <= 30; ++n) all += (n > 1 ? "<c>" : "") + std::to_string(n);
  r = GetPropertiesStr(all);
  EXPECT_EQ(r.ZUVLeft, "1");
  EXPECT_EQ(r.ZUVCaption, "7");
  EXPECT_EQ(r.ZUVLabelCaption, "11");
  EXPECT_EQ(r.ZUVFontColor, "19");
  EXPECT_EQ(r.ZUVEnabled, "22");
  EXPECT_EQ(r.ZUVakTop, "28");  // fields 29 and 30 ignored
  // Field numbers run from 1 to 28; a number outside that range reads as empty.
  EXPECT_EQ(r.field(29), "");
  EXPECT_EQ(r.field(0), "");

  // Empty fields keep their place: two leading separators make fields 1 and 2 empty, so "5" is
  // field 3, the tag.
  r = GetPropertiesStr("<c><c>5<c>");
  EXPECT_EQ(r.ZUVLeft, "");
  EXPECT_EQ(r.ZUVTag, "5");
  EXPECT_EQ(r.ZUVWidth, "");
  EXPECT_EQ(GetPropertiesStr(""), StartRecord{});
  // An incomplete separator is ordinary text.
  EXPECT_EQ(GetPropertiesStr("a<c").ZUVLeft, "a<c");
}

TEST(ControlList, ExpandsContainersDepthFirstAfterTheTopLevel) {
  PageDefinition page(
      "<Config>\n</Config>\n<Controls>\nA=Control\nP=Panel\nB=Control\n</Controls>\n"
      "<Panel_P>\nC=Control\nQ=Panel\n</Panel_P>\n<Panel_Q>\nD=Control\n</Panel_Q>\n");
  TextList list{"junk"};
  GetMyControlNameList(list, page, false);
  EXPECT_EQ(V(list), (std::vector<std::string>{"A=Control", "P=Panel", "B=Control"}));
  // The whole top level comes first, then the contents of P, where D follows its own container Q.
  // The second call on the same list starts it afresh.
  GetMyControlNameList(list, page, true);
  EXPECT_EQ(V(list), (std::vector<std::string>{"A=Control", "P=Panel", "B=Control", "C=Control",
                                               "Q=Panel", "D=Control"}));
}

// Lines under a page control are looked up as TabSheet blocks whatever stands after '='. S2=Panel
// therefore takes its lines from <TabSheet_S2>, and the <Panel_S2> block is a decoy whose WRONG
// line must not appear. Below the top level, a container's lines come directly after it: E, P and
// F precede S2.
TEST(ControlList, PageControlLinesAreTabSheets) {
  PageDefinition page(
      "<Controls>\nPC=PageControl\n</Controls>\n<PageControl_PC>\nS1=First\nS2=Panel\n</PageControl_PC>\n"
      "<TabSheet_S1>\nE=Control\nP=Panel\n</TabSheet_S1>\n<Panel_P>\nF=Control\n</Panel_P>\n"
      "<TabSheet_S2>\nG=Control\n</TabSheet_S2>\n<Panel_S2>\nWRONG=Control\n</Panel_S2>\n");
  TextList list;
  GetMyControlNameList(list, page, true);
  EXPECT_EQ(V(list), (std::vector<std::string>{"PC=PageControl", "S1=First", "E=Control", "P=Panel",
                                               "F=Control", "S2=Panel", "G=Control"}));
}

TEST(ControlList, SelfContainingPanelsDoNotLoopAndBlowUpsAreBounded) {
  PageDefinition loop("<Controls>\nP=Panel\n</Controls>\n<Panel_P>\nP=Panel\nX=Control\n</Panel_P>\n");
  TextList list;
  GetMyControlNameList(list, loop, true);
  // The inner P is listed but not opened again, and expansion goes on with X.
  EXPECT_EQ(V(list), (std::vector<std::string>{"P=Panel", "P=Panel", "X=Control"}));

  // Each panel lists the next one 8 times: 8^12 lines if expanded literally.
  std::string t = "<Controls>\nP0=Panel\n</Controls>\n";
  for (int i = 0; i < 12; ++i) {
    t += "<Panel_P" + std::to_string(i) + ">\n";
    for (int k = 0; k < 8; ++k) t += "P" + std::to_string(i + 1) + "=Panel\n";
    t += "</Panel_P" + std::to_string(i) + ">\n";
  }
  GetMyControlNameList(list, PageDefinition(t), true);
  // The list is cut off exactly at the limit; reaching it neither empties the list nor throws.
  EXPECT_EQ(list.count(), kMaxExpandedLines);
}

TEST(FlatFormat, ConvertsSettingsAndControls) {
  TextList t{"LogicalFunctionVarCh=|", "Body.Title=Hello", "E1.Start=1<c>2<c>1", "E1.Caption=c",
             "Body.Color=255", "B1.Start=3<c>4<c>4", "E1.Hint=h", "E10.Start=x"};
  ChangeToNewPageFile(t);
  // Controls are listed in the order of their Start lines, and each block gathers its lines from
  // anywhere in the text, as with E1.Hint, which comes after B1. The dot is part of the prefix, so
  // E10.Start does not end up in E1.
  EXPECT_EQ(V(t), (std::vector<std::string>{
                      "<Config>", "LogicalFunctionVarCh=|", "</Config>",
                      "<Control_Body>", "Title=Hello", "Color=255", "</Control_Body>",
                      "<Controls>", "E1=Control", "B1=Control", "E10=Control", "</Controls>",
                      "<Control_E1>", "Start=1<c>2<c>1", "Caption=c", "Hint=h", "</Control_E1>",
                      "<Control_B1>", "Start=3<c>4<c>4", "</Control_B1>",
                      "<Control_E10>", "Start=x", "</Control_E10>"}));
  PageDefinition page(t);
  EXPECT_TRUE(page.isSectioned());
  EXPECT_EQ(page.controlProperty("Body", "Title"), "Hello");
  EXPECT_EQ(PageLogicalVarCh(page), "|");
}

TEST(FlatFormat, EdgeCases) {
  // No separator, no body lines: an empty Body block and an empty separator line.
  TextList t{"E.Start=1"};
  ChangeToNewPageFile(t);
  EXPECT_EQ(V(t), (std::vector<std::string>{"<Config>", "LogicalFunctionVarCh=", "</Config>",
                                            "<Control_Body>", "</Control_Body>", "<Controls>",
                                            "E=Control", "</Controls>", "<Control_E>", "Start=1",
                                            "</Control_E>"}));
  // A title containing ".Start" lists Body as a control; its block receives its lines again,
  // and a control with two ".Start" lines is listed twice with its lines twice.
  t = TextList{"Body.Title=a.Start", "E.Start=1", "E.X=.Start"};
  // ".Start" counts wherever it occurs in a line, even in a value: "E.X=.Start" lists E a second
  // time although it has only one Start record.
  ChangeToNewPageFile(t);
  EXPECT_EQ(V(t), (std::vector<std::string>{
                      "<Config>", "LogicalFunctionVarCh=", "</Config>", "<Control_Body>",
                      "Title=a.Start", "Title=a.Start", "</Control_Body>", "<Controls>",
                      "Body=Control", "E=Control", "E=Control", "</Controls>", "<Control_E>",
                      "Start=1", "X=.Start", "Start=1", "X=.Start", "</Control_E>"}));
  // Prefixes are exact letter case; blocks are shared by names differing only in case.
  t = TextList{"e.Start=1", "E.Start=2", "body.x=1"};
  // "body.x=1" matches no prefix and names no control, so it is dropped. The lines of E go in
  // directly below the begin marker of the block made for e, which puts Start=2 above Start=1; a
  // lookup that takes the first match then reads 2.
  ChangeToNewPageFile(t);
  EXPECT_EQ(V(t), (std::vector<std::string>{
                      "<Config>", "LogicalFunctionVarCh=", "</Config>", "<Control_Body>",
                      "</Control_Body>", "<Controls>", "e=Control", "E=Control", "</Controls>",
                      "<Control_e>", "Start=2", "Start=1", "</Control_e>"}));
}

// Only a first line of exactly "<Config>" marks a sectioned page, so here, unlike in block lookup,
// letter case counts. EnsureSectioned returns true when it had to convert and false when the page
// was already sectioned.
TEST(FlatFormat, BlankFirstLineMeansFlat) {
  PageDefinition page("\r\n<Config>\r\n</Config>\r\n");
  EXPECT_FALSE(page.isSectioned());
  EXPECT_TRUE(EnsureSectioned(page));
  EXPECT_TRUE(page.isSectioned());
  EXPECT_FALSE(EnsureSectioned(page));
  EXPECT_FALSE(PageDefinition("<config>\n").isSectioned());
}

TEST(Robustness, JunkAndLargeTextsNeverCrash) {
  // The fixed seed gives the same junk on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string junk(1 << 20, '\0');
  for (auto& ch : junk) ch = static_cast<char>(rng() % 7 == 0 ? '\n' : rng() % 256);
  // Random bytes with many line ends, one very long line, nothing but line ends, and a Controls
  // block that is never closed.
  for (std::string text : {junk, std::string(10 << 20, 'x'), std::string(10 << 20, '\n'),
                           std::string("<Controls>\n") + std::string(1 << 20, '<')}) {
    PageDefinition page(text);
    TextList list;
    GetMyControlNameList(list, page, true);
    (void)page.controlProperty("Body", "Title");
    (void)GetPropertiesStr(page.controlProperty("A", "Start"));
    ChangeToNewPageFile(page);
    // Lookup results are ignored; what must hold for every input is that conversion ends in a
    // sectioned page.
    EXPECT_TRUE(page.isSectioned());
  }
}

// No clock is read: work that grew with the square of these 200,000 lines would show as a run that
// takes far too long.
TEST(Robustness, FlatTextWithManyControlsConvertsInLinearTime) {
  TextList t;
  for (int i = 0; i < 100000; ++i) {
    t.add("C" + std::to_string(i) + ".Start=1<c>1<c>1");
    t.add("C" + std::to_string(i) + ".Caption=x");
  }
  ChangeToNewPageFile(t);
  PageDefinition page(t);
  EXPECT_EQ(page.controlProperty("C99999", "Caption"), "x");
  // One entry per control, since the Caption lines add none.
  EXPECT_EQ(page.namedSection("Controls").size(), 100000u);
}

}  // namespace
}  // namespace torvan::pages
