/*
 * Writes, reads and clears the values of real controls on a built page, addressing each by its
 * design name and page. The fixture builds one page with many kinds before each test; most tests
 * then write through the public functions and check the result by reading back or by looking at
 * the control itself. Names such as ShareValue[3] go through the same functions but end in shared
 * state instead of a control. The later tests insert these values into SQL and HTML text, and the
 * last one moves a picture through files on disk.
 */
#include "controls/values.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "controls/create_info.h"
#include "unit/controls/fixture.h"

namespace torvan::controls {
namespace {
namespace fs = std::filesystem;
using testing::PageFixture;
using testing::PageText;
using testing::Start;

// One control of every kind that has a value, on page 1.
std::string EveryKindPage() {
  // Entry 3 of Start is the kind code. Some codes occur several times because the properties
  // change the behaviour: kind 1 can cut out a column, kind 8 can be a link, and kind 19 can be a
  // group box. BadCol has a column that is no number on purpose.
  return PageText({
      {"Edit", Start({{3, "1"}})},
      {"Cut", Start({{3, "1"}}), {"ReturnValueCh=|", "ReturnValueCol=2"}},
      {"BadCol", Start({{3, "3"}}), {"ReturnValueCh=|", "ReturnValueCol=x"}},
      {"Combo", Start({{3, "3"}}), {"ValueString=a,b"}},
      {"Memo", Start({{3, "4"}})},
      {"DT", Start({{3, "5"}})},
      {"D", Start({{3, "6"}})},
      {"T", Start({{3, "7"}})},
      {"Label", Start({{3, "8"}, {7, "cap"}})},
      {"Mail", Start({{3, "8"}}), {"UrlLink=5", "txtHTML=a@b", "UrlText=x"}},
      {"Link", Start({{3, "8"}}), {"UrlLink=1", "txtHTML=http://x", "UrlText=go"}},
      {"Button", Start({{3, "9"}, {7, "Go"}})},
      {"Panel", Start({{3, "9"}}), {"ButtonStyle=2"}},
      {"List", Start({{3, "12"}})},
      {"Check", Start({{3, "14"}})},
      {"Bar", Start({{3, "15"}}), {"Min=5", "Max=50", "Position=7"}},
      {"Pic", Start({{3, "17"}}), {"Picture=p.png"}},
      {"Radio", Start({{3, "18"}})},
      {"Box", Start({{3, "19"}, {7, "box"}})},
      {"Group", Start({{3, "19"}}), {"PanelType=GroupPanel"}},
      {"Html", Start({{3, "20"}}), {"FrameStyle=1"}},
      {"Url", Start({{3, "20"}}), {"FrameStyle=0"}},
      {"Num", Start({{3, "25"}})},
      {"Grid", Start({{3, "11"}})},
  });
}

class Values : public ::testing::Test, public PageFixture {
 protected:
  // The page is rebuilt for each test, so values written in one cannot reach the next. A failed
  // assertion here also keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(build(EveryKindPage())) << host.messages.front(); }
  std::string read(std::string_view name) { return ReturnCreateControlValue(host, name, kPage); }
  // A failed assertion leaves just this helper, not the calling test, which goes on. Exceptions do
  // pass through, and some tests rely on that.
  void write(std::string_view name, std::string_view value) {
    ASSERT_TRUE(SetMyCreateControlValueEx(host, value, name, kPage)) << name;
  }
};

struct WriteRead {
  const char* control;
  const char* value;
  const char* expected;
};

void PrintTo(const WriteRead& c, std::ostream* os) { *os << c.control << " := " << c.value; }

// Adds the parameter through the interface class because Values already derives from Test;
// TestWithParam would bring in Test a second time.
class ValueTable : public Values, public ::testing::WithParamInterface<WriteRead> {};

TEST_P(ValueTable, WriteThenRead) {
  write(GetParam().control, GetParam().value);
  EXPECT_EQ(read(GetParam().control), GetParam().expected);
}

// Columns count from 1, so "a|b|c" with column 2 reads as "b". For a link, "<c>" separates the
// address from the text shown. A memo ends its line with a line break on reading. Check takes "1"
// as checked but not "true", and Bar answers "abc" with its Min of 5. Html and Grid accept a write
// yet read back as empty.
INSTANTIATE_TEST_SUITE_P(
    ByKind, ValueTable,
    ::testing::Values(WriteRead{"Edit", "12", "12"}, WriteRead{"Cut", "a|b|c", "b"},
                      WriteRead{"Combo", "z", "z"}, WriteRead{"Memo", "a", "a\r\n"},
                      WriteRead{"DT", "2024-02-03 04:05:06", "2024-02-03 04:05:06"},
                      WriteRead{"D", "2024-02-03", "2024-02-03"},
                      WriteRead{"T", "04:05:06", "04:05:06"}, WriteRead{"Label", "new", "new"},
                      WriteRead{"Mail", "c@d<c>write", "<a href=\"Mailto:c@d\">write</a>"},
                      // A link is built from escaped parts, and only with an allowed scheme.
                      WriteRead{"Mail", "a\"onclick=\"x<c>b",
                                "<a href=\"Mailto:a&quot;onclick=&quot;x\">b</a>"},
                      WriteRead{"Link", "javascript:alert(1)<c><img src=x onerror=alert(1)>",
                                "<a href=\"#\">&lt;img src=x onerror=alert(1)&gt;</a>"},
                      WriteRead{"Link", "p.html?a=1&b=2<c>go",
                                "<a href=\"p.html?a=1&amp;b=2\">go</a>"},
                      WriteRead{"Button", "Stop", "Stop"}, WriteRead{"Panel", "Stop", "Stop"},
                      WriteRead{"Check", "1", "1"}, WriteRead{"Check", "true", "0"},
                      WriteRead{"Radio", "1", "1"}, WriteRead{"Bar", "30", "30"},
                      WriteRead{"Bar", "abc", "5"}, WriteRead{"Pic", "http://x/y.png", "http://x/y.png"},
                      WriteRead{"Box", "t", "t"},
                      WriteRead{"Num", "3.5", "3.5"}, WriteRead{"Html", "<b>x</b>", ""},
                      WriteRead{"Grid", "x", ""}, WriteRead{"ShareValue[3]", "s", "s"},
                      WriteRead{"ShareList(k)", "v", "v"}));

// For these two kinds a write adds a line or an item instead of replacing what is there.
TEST_F(Values, MemoAndListAppend) {
  write("Memo", "a");
  write("Memo", "b");
  EXPECT_EQ(as<webui::TUniMemo>("Memo").lines(), (util::TextList{"a", "b"}));
  write("List", "a");
  write("List", "b");
  EXPECT_EQ(as<webui::TUniListBox>("List").items(), (std::vector<std::string>{"a", "b"}));
  // Reading a list gives the selected item, not its contents. Nothing is selected yet, and index
  // 1, counted from 0, then picks "b".
  EXPECT_EQ(read("List"), "");
  as<webui::TUniListBox>("List").setItemIndex(1);
  EXPECT_EQ(read("List"), "b");
}

TEST_F(Values, ALinkLabelWithoutItsLinkShowsWhatIsWrittenAsText) {
  // The clear has to come before the write, because a label that still has its link would build an
  // anchor from the value.
  ClearCreateControlValue(host, "Link", kPage, nullptr);
  write("Link", "<img src=x onerror=alert(1)>");
  auto& l = as<webui::TUniLabel>("Link");
  // With HTML off the markup is displayed as plain characters, so the value can be kept and read
  // back unescaped.
  EXPECT_FALSE(l.html());
  EXPECT_EQ(read("Link"), "<img src=x onerror=alert(1)>");
}

TEST_F(Values, FrameAddressesNeedAnAllowedScheme) {
  write("Url", "javascript:alert(1)");
  EXPECT_EQ(as<webui::TUniURLFrame>("Url").url(), "about:blank");
  // The second write shows that a refused address does not block later ones.
  write("Url", "http://x/doc");
  EXPECT_EQ(as<webui::TUniURLFrame>("Url").url(), "http://x/doc");
}

// The one value of Edit is used in an attribute, in text and in a handler string, and each place
// gets its own escaping.
TEST_F(Values, TheHtmlFormEscapesEveryInsertedValueForItsPlace) {
  write("Edit", "\"><img src=x onerror=alert(1)>");
  host.logic.state.SetShareValue(1, "<b>");
  std::string text = "<i title='@Edit'>@ShareValue[1] @Edit</i>";
  ReplaceMyCreateControlValue(host, text, kPage, ValueForm::Html);
  EXPECT_EQ(text,
            "<i title='&quot;&gt;&lt;img src=x onerror=alert(1)&gt;'>&lt;b&gt; "
            "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;</i>");
  // Inside the handler the quotes and brackets become script escapes, not HTML references. The
  // escaped "\@Edit" stays a literal "@Edit".
  text = "<a onclick=\"f('@Edit')\">\\@Edit</a>";
  ReplaceMyCreateControlValue(host, text, kPage, ValueForm::Html);
  EXPECT_EQ(text, "<a onclick=\"f('\\x22\\x3e\\x3cimg src=x onerror=alert(1)\\x3e')\">@Edit</a>");
}

TEST_F(Values, BadDatesFallBackToNow) {
  write("D", "not a date");
  // The comparison is by day, in the same format in which the date control returns its value.
  EXPECT_EQ(read("D"), util::FormatDateTime("yyyy-MM-dd", util::Now()));
}

// The prefixes ?w, ?h, ?l and ?t ask for width, height, left and top, while setBounds takes left,
// top, width and height. A missing control reads as a marker text and makes a write return false;
// neither throws.
TEST_F(Values, SizeQueriesAndMissingControls) {
  auto& edit = as<webui::TUniEdit>("Edit");
  edit.setBounds(3, 4, 50, 60);
  EXPECT_EQ(read("?w.Edit"), "50");
  EXPECT_EQ(read("?h.Edit"), "60");
  EXPECT_EQ(read("?l.Edit"), "3");
  EXPECT_EQ(read("?t.Edit"), "4");
  EXPECT_EQ(read("Nobody"), "ZUV_NULL");
  EXPECT_EQ(read("?w.Nobody"), "ZUV_NULL");
  EXPECT_FALSE(SetMyCreateControlValueEx(host, "x", "Nobody", kPage));
}

// The write succeeds, since the column is first needed when the value is cut up on reading.
TEST_F(Values, ReturnValueColMustBeAnInteger) {
  write("BadCol", "a|b");
  EXPECT_THROW(read("BadCol"), std::runtime_error);
}

// The tag holds the kind code. Changing it to 1 makes a label claim to be an edit field, and
// reading must notice that before it treats the object as the wrong class.
TEST_F(Values, KindThatDoesNotFitItsClassIsAnError) {
  auto& label = as<webui::TUniLabel>("Label");
  label.setTag(1);
  EXPECT_THROW(read("Label"), std::runtime_error);
}

// The code is 19, as for Box, but the property turns it into a group box. Reading, writing and
// clearing all throw, and the caption shows that the failed write changed nothing.
TEST_F(Values, AGroupBoxHasNoValue) {
  EXPECT_THROW(read("Group"), std::runtime_error);
  EXPECT_THROW(write("Group", "g"), std::runtime_error);
  EXPECT_THROW(ClearCreateControlValue(host, "Group", kPage, nullptr), std::runtime_error);
  EXPECT_EQ(as<webui::TUniGroupBox>("Group").caption(), "");
}

TEST_F(Values, Clearing) {
  write("Edit", "x");
  write("Memo", "x");
  write("Check", "1");
  write("Bar", "40");
  write("ShareList(k)", "v");
  // Label and Combo are cleared without a write before, so their designed content has to go as
  // well.
  for (const char* name : {"Edit", "Memo", "Check", "Bar", "ShareList(k)", "Label", "Combo"}) {
    ClearCreateControlValue(host, name, kPage, nullptr);
  }
  EXPECT_EQ(read("Edit"), "");
  EXPECT_EQ(read("Memo"), "");
  EXPECT_EQ(read("Check"), "0");
  // A bar goes back to its Min of 5, not to 0, which would lie outside its range.
  EXPECT_EQ(read("Bar"), "5");
  EXPECT_EQ(read("ShareList(k)"), "");
  EXPECT_EQ(read("Label"), "");
  // Clearing takes the selection away, and -1 stands for no selection.
  EXPECT_EQ(as<webui::TUniComboBox>("Combo").itemIndex(), -1);
  // Unlike a group box, an unknown name raises no exception here; the user gets one alert with the
  // name in it.
  ClearCreateControlValue(host, "Nobody", kPage, nullptr);
  ASSERT_EQ(host.logic.alerts.size(), 1u);
  EXPECT_EQ(host.logic.alerts[0], "控件:Nobody 不存在");
}

TEST_F(Values, Colours) {
  SetMyCreateControlFontColor(*find("Edit"), "255");
  EXPECT_EQ(find("Edit")->font().color, 255);
  // A colour that is no number becomes 0 instead of leaving the old colour in place.
  SetMyCreateControlBackColor(*find("Edit"), "x");
  EXPECT_EQ(find("Edit")->color(), 0);
  SetMyCreateControlFontColor(*find("Mail"), "255");  // a link label keeps its look
  EXPECT_EQ(find("Mail")->font().color, 0);
  SetMyCreateControlBackColor(*find("List"), "255");  // list boxes take no colour
  EXPECT_EQ(find("List")->color(), webui::kDefaultColor);
}

// Runs the substitution with the real lookup of controls and shared values, where other tests use
// a map.
TEST_F(Values, Substitution) {
  write("Edit", "12");
  write("Combo", "O'Brien");
  host.logic.state.SetShareValue(1, "it's");
  std::string text = "select * from T where a=@Edit";
  ReplaceMyCreateControlValue(host, text, kPage);
  EXPECT_EQ(text, "select * from T where a=12");
  text = "\\@Edit=@Edit @Nobody";
  ReplaceMyCreateControlValue(host, text, kPage);
  EXPECT_EQ(text, "@Edit=12 @Nobody");
  text = "\\@Edit=@Edit";
  // Page -2 keeps "@Edit" for a later pass and marks the escaped one, so that pass can tell the
  // two apart.
  ReplaceMyCreateControlValue(host, text, -2);
  EXPECT_EQ(text, "<VYX>Edit=@Edit");
  // Control and shared values both have their quotes doubled, while the quotes written in the
  // statement stay single.
  text = "n='@Combo' and s='@ShareValue[1]' and w=@?w.Edit";
  ReplaceMyCreateControlValue(host, text, kPage, true);
  EXPECT_EQ(text, "n='O''Brien' and s='it''s' and w=" + read("?w.Edit"));
  EXPECT_EQ(host.logic.state.ShareValue(1), "it's");  // the SQL form leaves the value itself alone
}

// The URL's values are anyone's to write: in SQL they stay inside their literal.
TEST_F(Values, UrlValuesAreQuotedInTheSqlForm) {
  // Each quote in the value is doubled, so the database reads the whole of it as one string
  // instead of an added condition.
  host.logic.state.GetValue1Data = "x' or '1'='1";
  host.logic.state.GetValue2Data = "it's";
  std::string text = "where a='@UrlParaValue1' and b='@UrlParaValue2'";
  ReplaceMyCreateControlValue(host, text, kPage, true);
  EXPECT_EQ(text, "where a='x'' or ''1''=''1' and b='it''s'");
  // Without the SQL flag the value goes in unchanged, so code that builds a statement has to pass
  // the flag.
  text = "a='@UrlParaValue1'";
  ReplaceMyCreateControlValue(host, text, kPage);
  EXPECT_EQ(text, "a='x' or '1'='1'");
}

// Pictures travel as files of the application's TEMP folder.
TEST_F(Values, PictureFileRoundTrip) {
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path app = fs::temp_directory_path() / ("torvan_controls_" + std::to_string(::getpid()));
  fs::create_directories(app / "TEMP");
  // Has to be set before the write, because "in.jpg" is looked up below this folder.
  host.logic.state.SystemPath = app.string();
  ASSERT_TRUE(build(PageText({{"Photo", Start({{3, "2"}})}})));
  { std::ofstream(app / "in.jpg", std::ios::binary) << "JPEGDATA"; }
  // The write takes the picture in and removes the file, so a caller that still needs it must keep
  // a copy.
  write("Photo", "in.jpg");
  EXPECT_FALSE(fs::exists(app / "in.jpg"));
  // The extension is kept in the hint, and the file made on reading ends with the same one.
  EXPECT_EQ(as<webui::TUniImage>("Photo").hint(), ".jpg");
  // Reading does not return the picture data but puts it in a file under TEMP and returns that
  // path, relative to the application folder and with backslashes.
  const std::string back = read("Photo");
  ASSERT_TRUE(back.starts_with("\\TEMP\\")) << back;
  EXPECT_TRUE(back.ends_with(".jpg"));
  // Dropping the 6 characters of "\TEMP\" leaves the bare file name. The path is then joined anew,
  // since a backslash is no separator on this platform.
  std::ifstream in(app / "TEMP" / back.substr(6), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "JPEGDATA");
  // A path that leaves the application folder is refused.
  EXPECT_THROW(write("Photo", "..\\..\\etc\\passwd"), std::runtime_error);
  // After clearing, a read gives an empty text instead of the path of an empty file.
  ClearCreateControlValue(host, "Photo", kPage, nullptr);
  EXPECT_EQ(read("Photo"), "");
  fs::remove_all(app);
}

}  // namespace
}  // namespace torvan::controls
