/*
 * Checks how macros in script text are replaced and how share values and the share list are set,
 * read and cleared. The macro tests call the replace functions directly on a SessionState, with a
 * fixed clock where dates matter. The command tests run ClearShareValue and UseShareList as
 * scripts on a FakeHost and then look at its session. ShareFile adds a temporary application
 * folder for the variants that load a file.
 */
#include "logic/macros.h"

#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "logic_fixture.h"
#include "util/codepage.h"

namespace torvan::logic::testing {
namespace {

// A fixed clock in a leap year, so the month must end on the 29th; the one-digit month, hour,
// minute and second show that zeros are filled in.
util::DateTime LeapFebruary() { return util::DateTime{2024, 2, 10, 9, 5, 7, 0}; }

// Some names begin with another one, so the longer must be replaced first. With @NOW ahead of
// @NOWSTRING the text would become "2024-02-10 09:05:07STRING", and @DATE would spoil @DATETIME in
// the same way.
TEST(Macros, DateMacrosInTheirOrder) {
  std::string s = "@NOWSTRING-@NOW|@DATETIME|@DATE|@TIME|@THISYEAR|@FIRSTDAYOFMONTH|@ENDDAYOFMONTH|"
                  "@FIRSTDAYOFYEAR|@ENDDAYOFYEAR";
  ReplaceDateMacros(s, LeapFebruary);
  EXPECT_EQ(s, "20240210090507-2024-02-10 09:05:07|2024-02-10 09:05:07|2024-02-10|09:05:07|2024|"
               "2024-02-01|2024-02-29|2024-01-01|2024-12-31");
}

// Uses the real time, so only the shape of the result can be checked.
TEST(Macros, TheRealClockGivesFourteenDigits) {
  SessionState s;
  std::string t = "@NOWSTRING-@NOW";
  ReplaceMacros(s, t);
  EXPECT_TRUE(std::regex_match(t, std::regex(R"(\d{14}-\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << t;
}

// A macro is replaced even when more letters follow, so @IDCard gives u7Card. The closing bracket
// keeps ShareValue[1] and ShareValue[10] apart. Slot 21 does not exist and its text stays, as does
// the unknown @Other.
TEST(Macros, SessionValuesShareValuesAndSize) {
  SessionState s;
  s.UserId = "u7";
  s.UserHYDWID = "H1";
  s.GetValue1Data = "g1";
  s.GetValue2Data = "g2";
  s.SystemPath = "/app";
  s.SystemUrl = "http://x";
  s.DataConnectString = "DSN";
  s.MainWidth = 320;
  s.MainHeight = 480;
  s.SetShareValue(1, "one");
  s.SetShareValue(10, "ten");
  std::string t =
      "@IDCard @HYDWID @UrlParaValue1 @UrlParaValue2 @SystemPath @SystemUrl @ShareValue[1] "
      "@ShareValue[10] @ShareValue[21] @DataConnectString @Width x @Height @Other";
  ReplaceMacros(s, t, LeapFebruary);
  EXPECT_EQ(t, "u7Card H1 g1 g2 /app http://x one ten @ShareValue[21] DSN 320 x 480 @Other");
}

TEST(Macros, TheEscapeDoesNotProtectADateMacro) {
  SessionState s;
  std::string t = "\\@NOW";
  ReplaceMacros(s, t, LeapFebruary);
  EXPECT_EQ(t, "\\2024-02-10 09:05:07");
}

struct ShareListCase {
  const char* in;
  const char* out;
};

class ShareListReference : public ::testing::TestWithParam<ShareListCase> {};

// Results are searched again, so references can be nested: @ShareList(@ShareList(b)) finds B
// regardless of case, becomes @ShareList(a) and then 1. An unknown name gives nothing, and a
// reference without its closing parenthesis stays as it is.
TEST_P(ShareListReference, Resolves) {
  SessionState s;
  s.ShareValueData = util::TextList{"a=1", "B=a", "self=@ShareList(self)", "x=@ShareList(a)"};
  std::string t = GetParam().in;
  ReplaceMacros(s, t, LeapFebruary);
  EXPECT_EQ(t, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareListReference,
    ::testing::Values(ShareListCase{"v=@ShareList(a)", "v=1"}, ShareListCase{"@ShareList(zz)!", "!"},
                      ShareListCase{"@ShareList(A)", "1"}, ShareListCase{"@ShareList(a", "@ShareList(a"},
                      ShareListCase{"@ShareList(a)@ShareList(a", "1@ShareList(a"},
                      ShareListCase{"@ShareList(@ShareList(b))", "1"},
                      ShareListCase{"@ShareList(x)", "1"},
                      // A value that names itself ends after a bounded number of rounds.
                      ShareListCase{"@ShareList(self)", "@ShareList(self)"}));

// The 15 is passed over without ending the list, since the 4 behind it is still cleared. The x
// does end it, so in the second script 4 keeps its value.
TEST(ShareValues, ClearShareValueStopsAtTheFirstNonNumber) {
  FakeHost h;
  for (int i = 1; i <= 20; ++i) h.session.SetShareValue(i, "v");
  h.SetScript("Button1", Numbered({"ClearShareValue(3,15,4)"}));
  EXPECT_TRUE(h.Click("Button1").Id);
  EXPECT_EQ(h.session.ShareValue(3), "");
  EXPECT_EQ(h.session.ShareValue(4), "");
  EXPECT_EQ(h.session.ShareValue(15), "v");
  h.session.SetShareValue(3, "v");
  h.session.SetShareValue(4, "v");
  h.SetScript("Button1", Numbered({"ClearShareValue(3,x,4)"}));
  h.Click("Button1");
  EXPECT_EQ(h.session.ShareValue(3), "");
  EXPECT_EQ(h.session.ShareValue(4), "v");
}

// The first argument picks the action: 0 sets, 1 empties the list, 2 removes names and 3 tests for
// a name, leaving 1 or 0 in share value 17. Names and values are paired by position, and an empty
// value removes its name, so "a,b" with ",2" drops a and keeps b. Removing the absent c does no
// harm.
TEST(ShareValues, UseShareListSetsRemovesAndTests) {
  FakeHost h;
  h.SetScript("Button1", Numbered({"UseShareList(0;a,b;1,2;0)"}));
  h.Click("Button1");
  EXPECT_EQ(h.session.ShareValueData, (util::TextList{"a=1", "b=2"}));
  h.SetScript("Button1", Numbered({"UseShareList(0;a,b;,2;0)"}));
  h.Click("Button1");
  EXPECT_EQ(h.session.ShareValueData, (util::TextList{"b=2"}));
  h.SetScript("Button1", Numbered({"UseShareList(3;b;;)", "MyAddJS(@ShareValue[17])",
                                   "UseShareList(3;a;;)", "MyAddJS(@ShareValue[17])",
                                   "UseShareList(2;b,c;;)", "UseShareList(0;q;1;0)",
                                   "MyAddJS(@ShareList(q))", "UseShareList(1;;;)"}));
  EXPECT_TRUE(h.Click("Button1").Id);
  EXPECT_EQ(h.Trace(), "1,0,1");
  EXPECT_TRUE(h.session.ShareValueData.empty());
}

// Kind 1 treats the third argument as a query. Its macros are replaced before the host sees it,
// and the columns of the row, each closed by <p>, go to the names by position.
TEST(ShareValues, UseShareListFromAQuery) {
  FakeHost h;
  h.sqlRow = "p<p>q<p>";
  h.SetScript("Button1", Numbered({"UseShareList(0;x,y;select a,b from t where c='@ShareValue[1]';1)"}));
  h.session.SetShareValue(1, "k");
  h.Click("Button1");
  EXPECT_EQ(h.queries, std::vector<std::string>{"select a,b from t where c='k'"});
  EXPECT_EQ(h.session.ShareValueData, (util::TextList{"x=p", "y=q"}));
}

// Gives each test an application folder with UIPicture in it. The process id in the name keeps
// test programs that run at the same time out of each other's files.
class ShareFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::path(TORVAN_BINARY_DIR) / ("logic_share_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "UIPicture" / "sub");
    h.session.SystemPath = root.string();
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  void Write(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Load(const std::string& file, const std::string& kind) {
    // Emptied first so that a value from an earlier call cannot pass for the result of this one.
    h.session.ShareValueData.clear();
    h.SetScript("Button1", Numbered({"UseShareList(0;t;" + file + ";" + kind + ")"}));
    h.Click("Button1");
    return h.session.ShareValueData.value("t");
  }
  FakeHost h;
  std::filesystem::path root;
};

// Kinds 2, 3 and 4 read ANSI, UTF-16 and UTF-8 and end each line with CR LF, the last one too.
// Kinds 6 and 7 read UTF-16 and UTF-8 and join the lines with nothing between them. The byte order
// mark is not part of the value.
TEST_F(ShareFile, ReadsTheFileInItsEncoding) {
  Write(root / "UIPicture" / "u8.txt", "\xEF\xBB\xBFline1\nline2");
  EXPECT_EQ(Load("u8.txt", "4"), "line1\r\nline2\r\n");
  EXPECT_EQ(Load("u8.txt", "7"), "line1line2");
  // The length is given because the zero bytes would end the string early. The literal is split
  // after FE because the letter a is a hex digit and would be read as part of the escape.
  Write(root / "UIPicture" / "sub" / "u16.txt", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10));
  EXPECT_EQ(Load("sub\\u16.txt", "3"), "a\r\nb\r\n");
  EXPECT_EQ(Load("sub/u16.txt", "6"), "ab");
  Write(root / "UIPicture" / "ansi.txt", util::ToAnsi("中文"));
  EXPECT_EQ(Load("ansi.txt", "2"), "中文\r\n");
}

// A refused or missing file does not fail the script; the entry just keeps its old value. Seen
// from UIPicture, sub/../../secret.txt leads to a file that exists, so only the folder rule can
// keep it out.
TEST_F(ShareFile, NamesOutsideTheFolderAreRefused) {
  Write(root / "secret.txt", "secret");
  h.session.ShareValueData = util::TextList{"t=old"};
  h.SetScript("Button1", Numbered({"UseShareList(0;t;../secret.txt;4)",
                                   "UseShareList(0;t;" + (root / "secret.txt").string() + ";4)",
                                   "UseShareList(0;t;sub/../../secret.txt;4)",
                                   "UseShareList(0;t;missing.txt;4)"}));
  EXPECT_TRUE(h.Click("Button1").Id);
  EXPECT_EQ(h.session.ShareValueData.value("t"), "old");
}

// Slots end at 20, and the index must be written without a leading zero. List names are found
// regardless of case, and setting an empty value removes the entry.
TEST(ShareNames, SetAndGet) {
  SessionState s;
  EXPECT_TRUE(SetMyShareValue(s, "ShareValue[20]", "x"));
  EXPECT_FALSE(SetMyShareValue(s, "ShareValue[21]", "x"));
  EXPECT_FALSE(SetMyShareValue(s, "ShareValue[01]", "x"));
  EXPECT_TRUE(SetMyShareValue(s, "ShareList(k)", "v"));
  std::string v;
  EXPECT_TRUE(GetMyShareValue(s, "ShareList(K)", v));
  EXPECT_EQ(v, "v");
  EXPECT_TRUE(SetMyShareValue(s, "ShareList(k)", ""));
  EXPECT_TRUE(s.ShareValueData.empty());
  EXPECT_EQ(s.ShareValue(20), "x");
}

}  // namespace
}  // namespace torvan::logic::testing
