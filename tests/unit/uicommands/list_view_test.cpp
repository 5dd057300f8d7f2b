/*
 * Checks how a repeated cell template becomes row strings. A layout table drives numbering,
 * padding and empty data, and two further tests cover cutting a template at its column markers and
 * picking a numbered block out of it.
 */
#include "controls/commands/list_view.h"

#include <gtest/gtest.h>

namespace torvan::controls {
namespace {

// The cell's text plus the data row it was filled from.
std::string Fill(std::string cell, std::size_t row) { return cell + "#" + std::to_string(row); }

struct LayoutCase {
  int columns;
  std::int64_t base;
  std::size_t rows;
  std::vector<std::string> html;
};

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, RowsAndNumbers) {
  const LayoutCase& c = GetParam();
  // Below two columns the row wrappers are empty, so each data row yields one bare cell.
  const ListViewCells cells = c.columns < 2 ? ListViewCells{"", "[INDEX]", ""}
                                            : ListViewCells{"<tr>", "<td>INDEX</td>", "</tr>"};
  // Fill gets the zero-based data row, not the shown number: base 10, row 0 gives "10_0" and then
  // "#0".
  EXPECT_EQ(LayoutListViewRows(cells, c.columns, c.base, c.rows, Fill), c.html);
}

// Base 4 with four data rows in three columns gives two strings. Row 3 becomes "7_0", and the two
// padding cells stay empty with no "#" mark, so Fill never ran for them.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTable,
    ::testing::Values(
        // Two per row, three rows of data: one full row, one padded row.
        LayoutCase{
            2, 0, 3, {"<tr><td>0_0</td>#0<td>1_1</td>#1</tr>", "<tr><td>2_0</td>#2<td></td></tr>"}},
        LayoutCase{1, 0, 2, {"[0_0]#0", "[1_0]#1"}}, LayoutCase{0, 5, 1, {"[5_0]#0"}},
        LayoutCase{3, 10, 3, {"<tr><td>10_0</td>#0<td>11_1</td>#1<td>12_2</td>#2</tr>"}},
        LayoutCase{3,
                   4,
                   4,
                   {"<tr><td>4_0</td>#0<td>5_1</td>#1<td>6_2</td>#2</tr>",
                    "<tr><td>7_0</td>#3<td></td><td></td></tr>"}},
        LayoutCase{2, 0, 0, {}}));

// One column needs no markers: the whole template is the cell.
TEST(ListViewCells, SplitNeedsBothMarkersInOrder) {
  auto c = SplitListViewCells("<tr><#StartCol#><td>x</td><#EndCol#></tr>", 2);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->rowStart, "<tr>");
  EXPECT_EQ(c->cell, "<td>x</td>");
  EXPECT_EQ(c->rowEnd, "</tr>");
  EXPECT_FALSE(SplitListViewCells("<tr><td>x</td><#EndCol#></tr>", 2));
  EXPECT_FALSE(SplitListViewCells("<#EndCol#><#StartCol#>", 2));
  auto one = SplitListViewCells("<li>x</li>", 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->cell, "<li>x</li>");
  EXPECT_EQ(one->rowStart + one->rowEnd, "");
}

// A count of 1 returns the template untouched, and a block that is absent gives an empty li pair.
TEST(ListViewBlocks, BlockTemplates) {
  const std::string t = "<li_1>one</li_1><li_2>two</li_2>";
  EXPECT_EQ(ListViewBlockTemplate(t, 1, 1), t);
  EXPECT_EQ(ListViewBlockTemplate(t, 2, 1), "<li>one</li>");
  EXPECT_EQ(ListViewBlockTemplate(t, 2, 2), "<li>two</li>");
  EXPECT_EQ(ListViewBlockTemplate(t, 3, 3), "<li></li>");
}

}  // namespace
}  // namespace torvan::controls
