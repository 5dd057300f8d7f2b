// The pure parts of export and import: the CSV text of a dataset, the lines of an uploaded text
// file, the values part of an insert, cell references and the sheet's used range.

#include "data/transfer/import_rows.h"

#include <gtest/gtest.h>

#include "data/dataset.h"
#include "data/transfer/grid_export.h"
#include "data/transfer/sheet.h"
#include "data/transfer/xls_writer.h"
#include "data/transfer/xlsx_reader.h"

namespace torvan::transfer {
namespace {

// TORVANBH appears neither in the header nor in the rows. Values are quoted whatever their type,
// so 3 becomes "3" and the unset cell an empty pair of quotes. A line break inside text stays as
// it is, because the surrounding quotes keep it within the field.
TEST(GridCsv, LeavesOutTheSystemColumnAndDoublesQuotes) {
  data::Dataset ds;
  ds.defineFields({{"TORVANBH", data::FieldType::Integer}, {"NAME"}, {"QTY", data::FieldType::Integer}});
  ds.appendRow({data::CellValue::integer(1), data::CellValue::text("Tom"), data::CellValue::integer(3)});
  ds.appendRow({data::CellValue::integer(2), data::CellValue::text("say \"hi\", then\r\nleave"),
                data::CellValue()});
  EXPECT_EQ(GridCsvText(ds),
            "\"NAME\",\"QTY\"\r\n\"Tom\",\"3\"\r\n\"say \"\"hi\"\", then\r\nleave\",\"\"\r\n");
}

// The result is UTF-8 whatever the input encoding. A blank line in the middle is kept, but a
// closing line end adds no empty line. The UTF-16 cases pass an explicit length because they
// contain zero bytes, at which a plain literal would be cut off.
TEST(TextLines, ByteOrderMarksAndLineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a,b\r\nc,d\r\n", {"a,b", "c,d"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\xEF\xBB\xBF\xE4\xB8\xAD,1\n", {"\xE4\xB8\xAD,1"}},          // UTF-8 with its mark
      {std::string("\xFF\xFE" "a\0,\0\x2D\x4E\n\0", 10), {"a,\xE4\xB8\xAD"}},  // UTF-16 LE
      {std::string("\xFE\xFF\0a\0\n\0b", 8), {"a", "b"}},           // UTF-16 BE
      {"\xD6\xD0,2", {"\xE4\xB8\xAD,2"}},                            // the server's code page
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeTextLines(c.bytes), c.lines) << c.bytes;
}

// The digit after the equals sign selects the form: 1 is quoted text, 0 a bare number. A value for
// a 0 field that is not a number is quoted too, and an empty one becomes null. Missing trailing
// values count as empty and surplus ones are dropped.
TEST(RowValues, QuotedByFieldKindSoNoCellChangesTheStatement) {
  const util::TextList fields{"T.NAME=1", "T.QTY=0", "T.NOTE=1"};
  const std::vector<std::string> names{"NAME", "QTY", "NOTE"};
  struct Case {
    std::vector<std::string> values;
    std::string text;
  } cases[] = {
      {{"O'Brien", "3", "x"}, "'O''Brien',3,'x'"},
      {{"a", "", ""}, "'a',null,''"},
      {{"a", "1); DROP TABLE T; --", "b"}, "'a','1); DROP TABLE T; --','b'"},
      {{"a", "2.5e3", "x', 'y"}, "'a',2.5e3,'x'', ''y'"},
      {{"only"}, "'only',null,''"},
      {{"a", "1", "b", "dropped"}, "'a',1,'b'"},
  };
  for (const Case& c : cases) EXPECT_EQ(RowValuesText(c.values, names, fields, "T"), c.text);
  EXPECT_EQ(FirstUnknownField(names, fields, "T"), nullptr);
  // Names are expected without the table. T.QTY is therefore unknown although the list has an
  // entry of that spelling, and it is reported before X because it comes first.
  const std::vector<std::string> bad{"NAME", "T.QTY", "X"};
  ASSERT_NE(FirstUnknownField(bad, fields, "T"), nullptr);
  EXPECT_EQ(*FirstUnknownField(bad, fields, "T"), "T.QTY");
}

// Both results count from zero, so B12 gives column 1 and row 11, and AA follows Z (25) as 26.
TEST(CellRefs, ColumnsAndRows) {
  int col = -1, row = -1;
  ASSERT_TRUE(ParseCellRef("B12", col, row));
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 11);
  ASSERT_TRUE(ParseCellRef("AA1", col, row));
  EXPECT_EQ(col, 26);
  for (const char* bad : {"", "12", "B", "B0", "b2", "B2x"}) EXPECT_FALSE(ParseCellRef(bad, col, row)) << bad;
}

TEST(SheetRange, UsedRangeIgnoresEmptyCells) {
  Sheet s;
  EXPECT_EQ(s.LastRow(), -1);
  s.SetCell(2, 4, "x");
  s.SetCell(1, 1, "y");
  // Were this empty cell counted, FirstCol would be 0 and LastRow 9.
  s.SetCell(0, 9, "");
  EXPECT_EQ(s.FirstCol(), 1);
  EXPECT_EQ(s.LastCol(), 2);
  EXPECT_EQ(s.LastRow(), 4);
  EXPECT_EQ(s.Cell(2, 4), "x");
  EXPECT_EQ(s.Cell(0, 0), "");
}

TEST(XlsWriter, RefusesWhatTheFormatCannotHold) {
  Sheet s;
  s.SetCell(0, kXlsMaxRows - 1, "last row");
  s.SetCell(kXlsMaxCols - 1, 0, "last column");
  auto ok = XlsWorkbookStream(s);
  ASSERT_TRUE(ok) << ok.error();
  auto file = CompoundFile(*ok);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size() % 512, 0u);
  EXPECT_TRUE(file->starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
  // One step past either limit is enough to be refused; the last row and the last column
  // themselves were accepted above.
  for (auto [col, row] : {std::pair{0, kXlsMaxRows}, std::pair{kXlsMaxCols, 0}}) {
    Sheet big;
    big.SetCell(col, row, "x");
    EXPECT_FALSE(XlsWorkbookStream(big)) << col << "," << row;
  }
}

TEST(XlsxReader, RefusesWhatIsNoWorkbook) {
  EXPECT_FALSE(ReadXlsx("/nonexistent/file.xlsx"));
}

}  // namespace
}  // namespace torvan::transfer
