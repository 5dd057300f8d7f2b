/*
 * Checks a list of lines that can be built from text, searched by whole line or by name, and
 * edited by index. Building from one string splits it at line breaks, while a braced list gives
 * the lines themselves.
 */
#include "util/text_list.h"

#include <gtest/gtest.h>

namespace torvan::util {
namespace {

struct SplitCase {
  std::string text;
  std::vector<std::string> lines;
};

class TextListSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TextListSplit, SplitsAtEveryLineBreakKind) {
  TextList l;
  l.setText(GetParam().text);
  EXPECT_EQ(l.lines(), GetParam().lines);
}

// A final line break ends the last line and adds no empty one, so "\r\n" is a single empty line.
// In "a\r\r\nb" the first \r is a break of its own and \r\n the second, which leaves an empty line
// between a and b.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextListSplit,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"a\r\nb\r\n", {"a", "b"}},
                      SplitCase{"a\rb\nc", {"a", "b", "c"}}, SplitCase{"a\n\nb", {"a", "", "b"}},
                      SplitCase{"\r\n", {""}}, SplitCase{"a\n\r\n", {"a", ""}},
                      SplitCase{"a\r\r\nb", {"a", "", "b"}}));

TEST(TextList, TextJoinsWithCrLfAfterEveryLine) {
  TextList l{"x", "", "y"};
  EXPECT_EQ(l.text(), "x\r\n\r\ny\r\n");
  EXPECT_EQ(TextList().text(), "");
  TextList back(l.text());
  EXPECT_EQ(back, l);
}

TEST(TextList, NameValueLookupIgnoresCaseAndTakesFirst) {
  TextList l{"Name=first", "NAME=second", "other", "k=v=w"};
  EXPECT_EQ(l.value("name"), "first");
  EXPECT_EQ(l.indexOfName("nAmE"), 0);
  // The value starts after the first equals sign, so later ones belong to it.
  EXPECT_EQ(l.value("k"), "v=w");
  EXPECT_EQ(l.value("other"), "");
  EXPECT_EQ(l.indexOfName("other"), -1);
  EXPECT_EQ(l.name(3), "k");
  EXPECT_EQ(l.valueFromIndex(3), "v=w");
}

TEST(TextList, SetValueReplacesAppendsAndDeletes) {
  TextList l{"a=1", "b=2"};
  // The matched line takes the caller's spelling of the name: a=1 becomes A=9.
  l.setValue("A", "9");
  EXPECT_EQ(l.lines(), (std::vector<std::string>{"A=9", "b=2"}));
  l.setValue("c", "3");
  EXPECT_EQ(l.count(), 3u);
  l.setValue("b", "");
  EXPECT_EQ(l.lines(), (std::vector<std::string>{"A=9", "c=3"}));
}

TEST(TextList, IndexOfWholeLineIgnoresCase) {
  TextList l{"<Config>", "x", "</config>"};
  EXPECT_EQ(l.indexOf("<CONFIG>"), 0);
  EXPECT_EQ(l.indexOf("</Config>"), 2);
  EXPECT_EQ(l.indexOf("<Conf"), -1);
  EXPECT_EQ(l.indexOfExact("</Config>"), -1);
}

TEST(TextList, InsertAndEraseStayInRange) {
  TextList l{"a", "c"};
  l.insert(1, "b");
  // An index past the end appends on insert and does nothing on erase.
  l.insert(99, "d");
  EXPECT_EQ(l.joined(","), "a,b,c,d");
  l.erase(0);
  l.erase(99);
  // After the first erase the list is b, c, d; the count is cut to what remains, so c and d go.
  l.erase(1, 99);
  EXPECT_EQ(l.joined(","), "b");
}

}  // namespace
}  // namespace torvan::util
