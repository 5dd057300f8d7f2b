/*
 * Pins down the integer arithmetic that places controls and sizes grid columns, and the rule for
 * which kinds take a font. Centring comes first in a pass: its results are recorded in a text
 * list, and later controls placed relative to a centred one read them back by name. The margin
 * functions change a box and its anchors together in place, so the tests compare both after each
 * call. Input that is not a number has a defined result in each case, not an error.
 */
#include "controls/layout.h"

#include <ostream>

#include <gtest/gtest.h>

namespace torvan::controls {
namespace {

// (375 - 100) / 2 is 137.5, which becomes 137. A control wider than its parent gets a negative
// left edge.
TEST(Layout, CentredLeftTruncatesTowardZero) {
  EXPECT_EQ(CentredLeft(375, 100), 137);
  EXPECT_EQ(CentredLeft(100, 100), 0);
  EXPECT_EQ(CentredLeft(100, 103), -1);  // -3 div 2 truncates to -1, not -2
}

// Two entries are kept for a centred control: its computed left edge under its name and its
// designed left edge under the name plus ".Left". A relative control moves by the difference: 20 +
// 137 - 10 = 147.
TEST(Layout, RelativeFollowsTheCentredControl) {
  util::TextList standard;
  RecordCentred(standard, "A", CentredLeft(375, 100), "10");
  EXPECT_EQ(standard.value("A"), "137");
  EXPECT_EQ(standard.value("A.Left"), "10");
  EXPECT_EQ(RelativeLeft("20", standard, "A"), 147);
  EXPECT_EQ(RelativeLeft("20", standard, "a"), 147);  // names ignore letter case
  // A control not centred earlier in the pass: both terms are 0.
  EXPECT_EQ(RelativeLeft("20", standard, "Nobody"), 20);
  // A designed position that is no number counts as 0, so just the shift of 137 - 10 remains.
  EXPECT_EQ(RelativeLeft("x", standard, "A"), 127);
}

// Boxes are written as left, top, width, height and anchors as left, top, right, bottom. When keep
// is true the size stays and the box moves; otherwise the box stretches.
struct MarginCase {
  const char* margin;
  bool keep;
  Box in;
  Box out;
  Anchors anchors;
};

void PrintTo(const MarginCase& c, std::ostream* os) { *os << "margin " << c.margin; }

class RightMargin : public ::testing::TestWithParam<MarginCase> {};

TEST_P(RightMargin, Table) {
  const auto& c = GetParam();
  Box box = c.in;
  Anchors anchors;
  ApplyRightMargin(box, anchors, 375, c.margin, c.keep);
  EXPECT_EQ(box, c.out);
  EXPECT_EQ(anchors, c.anchors);
}

// With a parent width of 375, stretching gives 375 - 20 - 10 = 345 as width, and keeping gives 375
// - 100 - 10 = 265 as left edge, with the left anchor released. A margin that is empty or no
// number changes neither box nor anchors. The smallest int is written as a subtraction because
// 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, RightMargin,
    ::testing::Values(
        // stretches to 10 pixels before the right edge
        MarginCase{"10", false, {20, 5, 80, 30}, {20, 5, 345, 30}, {true, true, true, false}},
        // keeps its width and moves with the right edge
        MarginCase{"10", true, {20, 5, 100, 30}, {265, 5, 100, 30}, {false, true, true, false}},
        MarginCase{"abc", false, {20, 5, 80, 30}, {20, 5, 80, 30}, {true, true, false, false}},
        MarginCase{"", true, {20, 5, 80, 30}, {20, 5, 80, 30}, {true, true, false, false}},
        MarginCase{"-5", false, {0, 0, 10, 10}, {0, 0, 380, 10}, {true, true, true, false}},
        // absurd designs stay within int instead of overflowing
        MarginCase{"-100", false, {-2147483647, 0, 10, 10}, {-2147483647, 0, 2147483647, 10},
                   {true, true, true, false}},
        MarginCase{"2147483647", true, {0, 0, 2147483647, 10}, {-2147483647 - 1, 0, 2147483647, 10},
                   {false, true, true, false}}));

// The vertical counterpart: stretching gives a height of 600 - 40 - 10 = 550, keeping gives a top
// of 600 - 20 - 10 = 570.
TEST(Layout, BottomMargin) {
  Box box{0, 40, 50, 20};
  Anchors anchors;
  ApplyBottomMargin(box, anchors, 600, "10", false);
  EXPECT_EQ(box, (Box{0, 40, 50, 550}));
  EXPECT_EQ(anchors, (Anchors{true, true, false, true}));

  box = {0, 40, 50, 20};
  anchors = {};
  ApplyBottomMargin(box, anchors, 600, "10", true);
  EXPECT_EQ(box, (Box{0, 570, 50, 20}));
  EXPECT_EQ(anchors, (Anchors{true, false, false, true}));

  // Both are reset since the calls change them in place. "1.5" is not a whole number, so the
  // margin is ignored even with keep set.
  box = {0, 40, 50, 20};
  anchors = {};
  ApplyBottomMargin(box, anchors, 600, "1.5", true);
  EXPECT_EQ(box, (Box{0, 40, 50, 20}));
  EXPECT_EQ(anchors, Anchors{});
}

struct ColumnCase {
  const char* width;
  int grid;
  int expected;
};

void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.width << " of " << c.grid; }

class GridColumn : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(GridColumn, Table) {
  EXPECT_EQ(GridColumnWidth(GetParam().width, GetParam().grid), GetParam().expected);
}

// A plain number is a width in pixels, a percentage is a share of the grid, and other text falls
// back to 64. Exact halves go to the even neighbour.
INSTANTIATE_TEST_SUITE_P(Cases, GridColumn,
                         ::testing::Values(ColumnCase{"25%", 300, 75}, ColumnCase{"abc", 300, 64},
                                           ColumnCase{"", 300, 64}, ColumnCase{"33%", 200, 66},
                                           ColumnCase{"5%", 250, 12},   // 12.5 -> 12
                                           ColumnCase{"15%", 250, 38},  // 37.5 -> 38
                                           ColumnCase{"x%", 300, 30},   // P defaults to 10
                                           ColumnCase{"120", 300, 120},
                                           ColumnCase{"5%", 0, 0}));

// The halves -12.5 and -13.5 go to the even -12 and -14, while -13.51 and 13.49 simply go to the
// nearest whole number.
TEST(Layout, DivRoundHalfEvenNegative) {
  EXPECT_EQ(DivRoundHalfEven(-1250, 100), -12);
  EXPECT_EQ(DivRoundHalfEven(-1350, 100), -14);
  EXPECT_EQ(DivRoundHalfEven(-1351, 100), -14);
  EXPECT_EQ(DivRoundHalfEven(1349, 100), 13);
}

// Most kinds are decided by their number alone. Kinds 19 and 28 also depend on the second
// argument, so the refused kinds are tried with "panel", a word that is accepted for kind 19.
TEST(Layout, FontByKind) {
  for (int kind : {1, 13, 3, 4, 5, 6, 7, 8, 9, 11, 14, 18, 25}) {
    EXPECT_TRUE(KindTakesFont(kind, "")) << kind;
  }
  for (int kind : {2, 10, 12, 15, 17, 20, 21, 22, 24, 26, 27, 29, 31, 32}) {
    EXPECT_FALSE(KindTakesFont(kind, "panel")) << kind;
  }
  EXPECT_TRUE(KindTakesFont(19, "panel"));
  EXPECT_TRUE(KindTakesFont(19, "groupbox"));
  EXPECT_FALSE(KindTakesFont(19, "simplepanel"));
  EXPECT_TRUE(KindTakesFont(28, "button"));
  EXPECT_FALSE(KindTakesFont(28, "image"));
}

}  // namespace
}  // namespace torvan::controls
