/*
 * Pins down the text helpers that cut and replace pieces of a string, and those that read and edit
 * sections of a TextList. A section is the run of lines between an opening and a closing marker
 * line, and name=value lines are looked up inside it. The section checks share the sample from
 * Page(), which is built anew on each call, so edits in one check cannot reach another. Many
 * expectations are edge cases callers can come to depend on: missing markers, reversed markers,
 * empty values and differences in letter case.
 */
#include "util/items.h"

#include <gtest/gtest.h>

namespace torvan::util {
namespace {

struct ItemCase {
  std::string text, sep;
  int n;
  std::string expected;
};

class GetItemCases : public ::testing::TestWithParam<ItemCase> {};

// Pieces count from 1, and an n below 1 is taken as 1, so 0 and -3 both give "a". A piece past the
// end gives the same "" as an empty piece, so the result alone cannot tell them apart. An empty
// separator gives "" even for n = 1, and the separator's case matters: "A,b" cut at "a" stays
// whole.
TEST_P(GetItemCases, CutsPieces) {
  const auto& c = GetParam();
  EXPECT_EQ(GetItem(c.text, c.sep, c.n), c.expected) << c.text << " / " << c.n;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetItemCases,
    ::testing::Values(ItemCase{"a,b,,c", ",", 1, "a"}, ItemCase{"a,b,,c", ",", 2, "b"},
                      ItemCase{"a,b,,c", ",", 3, ""}, ItemCase{"a,b,,c", ",", 4, "c"},
                      ItemCase{"a,b,,c", ",", 5, ""}, ItemCase{"abc", "<p>", 1, "abc"},
                      ItemCase{"abc", "<p>", 2, ""}, ItemCase{"x<p>y<p>", "<p>", 2, "y"},
                      ItemCase{"x<p>y<p>", "<p>", 3, ""}, ItemCase{"a,b", ",", 0, "a"},
                      ItemCase{"a,b", ",", -3, "a"}, ItemCase{"a,b", "", 1, ""},
                      ItemCase{"", ",", 1, ""}, ItemCase{"A,b", "a", 1, "A,b"}));

// An empty piece ends the list, so in "a,b,,c" the c is lost and ",a" gives nothing at all.
TEST(GetItems, PiecesUpToTheFirstEmptyOne) {
  EXPECT_EQ(GetItems("a,b,,c", ","), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(GetItems("a<p>b<p>", "<p>"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(GetItems("", ",").empty());
  EXPECT_TRUE(GetItems(",a", ",").empty());
  EXPECT_TRUE(GetItems("a", "").empty());
}

struct ReplaceCase {
  std::string text, find, repl;
  bool all;
  std::string expected;
};

class ReplaceTextCases : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTextCases, Replaces) {
  // Copied, not bound by reference, because ReplaceText edits its first argument in place.
  auto c = GetParam();
  ReplaceText(c.text, c.find, c.repl, c.all);
  EXPECT_EQ(c.text, c.expected);
}

// Matching runs left to right and does not look again at text it has put in: "aaa" with aa to b
// gives "ba", and "abab" with a to aa gives "aabaab" instead of growing without end. An empty
// search text changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTextCases,
    ::testing::Values(ReplaceCase{"aaa", "aa", "b", true, "ba"},
                      ReplaceCase{"aaa", "a", "b", false, "baa"},
                      ReplaceCase{"abab", "a", "aa", true, "aabaab"},
                      ReplaceCase{"abc", "", "x", true, "abc"},
                      ReplaceCase{"Abc", "a", "x", true, "Abc"},
                      ReplaceCase{"@Name,@Name", "@Name", "O'Brien", true, "O'Brien,O'Brien"}));

TextList Page() {
  return TextList{"<Config>", "Title=T", "</Config>", "<Control_Edit1>",
                  "Caption=c", "<Sub>", "in=1", "</Sub>", "</Control_Edit1>"};
}

TEST(TaggedLines, CopiesSectionWithOrWithoutMarkers) {
  TextList dest{"stale"};
  // The result is the index of the opening marker, 3 in Page(), and the old content of dest is
  // replaced. Markers match in any letter case.
  EXPECT_EQ(GetTaggedLines(Page(), dest, "<control_edit1>", false, "", "</CONTROL_EDIT1>"), 3);
  EXPECT_EQ(dest.joined("|"), "Caption=c|<Sub>|in=1|</Sub>");
  EXPECT_EQ(GetTaggedLines(Page(), dest, "<Config>", true, "", "</Config>"), 0);
  EXPECT_EQ(dest.joined("|"), "<Config>|Title=T|</Config>");
}

TEST(TaggedLines, SubTagSelectsInnerSection) {
  TextList dest;
  // The sub-tag is passed without angle brackets. The flag then decides about the inner markers;
  // the outer ones are left out either way.
  GetTaggedLines(Page(), dest, "<Control_Edit1>", false, "Sub", "</Control_Edit1>");
  EXPECT_EQ(dest.joined("|"), "in=1");
  GetTaggedLines(Page(), dest, "<Control_Edit1>", true, "sub", "</Control_Edit1>");
  EXPECT_EQ(dest.joined("|"), "<Sub>|in=1|</Sub>");
  // The sub-tag lives in another section: nothing.
  GetTaggedLines(Page(), dest, "<Config>", false, "Sub", "</Config>");
  EXPECT_TRUE(dest.empty());
}

TEST(TaggedLines, MissingMarkerOrReversedSection) {
  TextList dest{"x"};
  EXPECT_EQ(GetTaggedLines(Page(), dest, "<Nope>", false, "", "</Config>"), -1);
  EXPECT_TRUE(dest.empty());
  TextList rev{"</A>", "x", "<A>"};
  // The opening marker is found at index 2, but its closing marker lies before it, so the index
  // comes back with an empty list. A result of 0 or more therefore does not promise any lines.
  EXPECT_EQ(GetTaggedLines(rev, dest, "<A>", false, "", "</A>"), 2);
  EXPECT_TRUE(dest.empty());
}

TEST(TaggedValue, ReadsValueIgnoringNameCase) {
  std::string v = "old";
  EXPECT_EQ(GetTaggedValue(Page(), "<Config>", "</Config>", v, "title"), "T");
  EXPECT_EQ(v, "T");
  // Caption exists in Page(), but in another section, so the search must stop at the closing
  // marker.
  EXPECT_EQ(GetTaggedValue(Page(), "<Config>", "</Config>", "Caption"), "");
  EXPECT_EQ(GetTaggedValue(Page(), "<None>", "</Config>", "Title"), "");
}

TEST(TaggedValue, SetReplacesInsertsDeletesAndCreates) {
  TextList l = Page();
  // The closing marker comes before the opening one in this parameter list, unlike in the other
  // section helpers. The flag allows a missing section to be created.
  EXPECT_TRUE(SetTaggedValue(l, "Title", "New", false, "=", "</Config>", "<Config>"));
  EXPECT_EQ(l[1], "Title=New");
  EXPECT_TRUE(SetTaggedValue(l, "Width", "5", false, "=", "</Config>", "<Config>"));
  EXPECT_EQ(l[1], "Width=5");  // a new name becomes the section's first line
  // An empty value deletes the line, so a name cannot be stored with an empty value this way.
  EXPECT_TRUE(SetTaggedValue(l, "Width", "", false, "=", "</Config>", "<Config>"));
  EXPECT_EQ(l[1], "Title=New");
  // The name match here is case-sensitive: "title" is a new line.
  EXPECT_TRUE(SetTaggedValue(l, "title", "x", false, "=", "</Config>", "<Config>"));
  EXPECT_EQ(l[1], "title=x");

  TextList missing = Page();
  EXPECT_FALSE(SetTaggedValue(missing, "a", "1", false, "=", "</New>", "<New>"));
  EXPECT_EQ(missing, Page());
  EXPECT_TRUE(SetTaggedValue(missing, "a", "1", true, "=", "</New>", "<New>"));
  // The last 16 characters are exactly the new section, "<New>|a=1|</New>", which shows that it
  // was appended at the end.
  EXPECT_EQ(missing.joined("|").substr(missing.joined("|").size() - 16), "<New>|a=1|</New>");
}

TEST(TaggedValue, DeleteNeedsBothMarkersAndMatchesExactly) {
  TextList l = Page();
  EXPECT_FALSE(DeleteTaggedValue(l, "Title", "<Config>", "=", "</Nope>"));
  // True means that both markers were found, not that a line went: TITLE matches nothing and
  // Title=T stays.
  EXPECT_TRUE(DeleteTaggedValue(l, "TITLE", "<Config>", "=", "</Config>"));
  EXPECT_EQ(l[1], "Title=T");
  EXPECT_TRUE(DeleteTaggedValue(l, "Title", "<Config>", "=", "</Config>"));
  EXPECT_EQ(l[1], "</Config>");
}

TEST(TaggedLines, AddInsertReplaceAndDelete) {
  TextList l{"<S>", "a", "</S>"};
  // Adding puts the line just before the closing marker, inserting puts lines right after the
  // opening one. Adding to a section that does not exist creates it at the end of the list.
  AddTaggedLine(l, "z", "<S>", "</S>");
  EXPECT_EQ(l.joined("|"), "<S>|a|z|</S>");
  EXPECT_EQ(InsertTaggedLines(l, TextList{"1", "2"}, "<s>", "</s>"), 0);
  EXPECT_EQ(l.joined("|"), "<S>|1|2|a|z|</S>");
  EXPECT_EQ(ReplaceTaggedLines(l, TextList{"only"}, "<S>", "</S>"), 0);
  EXPECT_EQ(l.joined("|"), "<S>|only|</S>");
  AddTaggedLine(l, "n", "<T>", "</T>");
  EXPECT_EQ(l.joined("|"), "<S>|only|</S>|<T>|n|</T>");
  EXPECT_TRUE(DeleteTaggedLines(l, "<S>", "</S>"));
  EXPECT_EQ(l.joined("|"), "<T>|n|</T>");
  EXPECT_FALSE(DeleteTaggedLines(l, "<S>", "</S>"));
  TextList rev{"</S>", "<S>"};
  // Reversed markers still count as found, so the result is true although both lines stay.
  EXPECT_TRUE(DeleteTaggedLines(rev, "<S>", "</S>"));
  EXPECT_EQ(rev.count(), 2u);
}

}  // namespace
}  // namespace torvan::util
