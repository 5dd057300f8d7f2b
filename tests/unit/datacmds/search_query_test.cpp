// Pure parts of the record commands: search query rewriting, field kinds, SQL literals.

#include "data/commands/record_forms.h"

#include <gtest/gtest.h>

#include "data/commands/field_list.h"

namespace torvan::datacmds {
namespace {

// The two steps run in this order. The first gives "Select a,b,TORVANBH  FROM T WHERE AND x=1",
// and the second drops the AND and rebuilds the WHERE.
TEST(SearchQuery, KeyColumnIsAddedAndLeadingAndRemoved) {
  const std::string q = SearchWherePart(SearchSelectPart("SELECT a,b FROM T WHERE AND x=1", ""));
  EXPECT_EQ(q, "Select a,b,TORVANBH  FROM T  WHERE x=1");
}

// The key is added only when it is needed: not for *, not when already listed, and not when the
// second argument is "1". The double space before FROM is part of the expected text.
TEST(SearchQuery, SelectPartCases) {
  struct Case {
    const char* query;
    const char* hide;
    const char* expected;
  } cases[] = {
      {"SELECT * FROM T", "", "Select *  FROM T"},
      {"select a from T", "1", "Select a  from T"},
      {"SELECT TORVANBH,a FROM T", "", "Select TORVANBH,a  FROM T"},
      {"SELECT a", "", "SELECT a"},  // no FROM: left as written
  };
  for (const auto& c : cases) EXPECT_EQ(SearchSelectPart(c.query, c.hide), c.expected) << c.query;
}

// Leading AND and OR are removed even when one follows the other, and a condition left empty takes
// its WHERE with it.
TEST(SearchQuery, WherePartCases) {
  struct Case {
    const char* query;
    const char* expected;
  } cases[] = {
      {"Select a  FROM T WHERE   ", "Select a  FROM T "},
      {"Select a  FROM T WHERE and ", "Select a  FROM T "},
      {"Select a  FROM T where OR y=2", "Select a  FROM T  WHERE y=2"},
      {"Select a  FROM T WHERE AND OR y=2", "Select a  FROM T  WHERE y=2"},
      {"Select a  FROM T", "Select a  FROM T"},
  };
  for (const auto& c : cases) EXPECT_EQ(SearchWherePart(c.query), c.expected) << c.query;
}

// Matching is case-sensitive, so "Image" and "NVARCHAR(5)" fall to 0, and image1 must not be taken
// for image.
TEST(FieldKinds, DerivedFromTheSqlType) {
  struct Case {
    const char* type;
    int kind;
  } cases[] = {{"nvarchar(20)", 1}, {"nchar(2)", 1}, {"datetime", 1}, {"time", 1},
               {"image", 2},        {"image1", 3},   {"Image", 0},    {"varchar(10)", 0},
               {"int", 0},          {"NVARCHAR(5)", 0}};
  for (const auto& c : cases) EXPECT_EQ(FieldKindOfType(c.type), c.kind) << c.type;
}

// Numbers enter the SQL without quotes, so the check must refuse anything beyond a plain number,
// such as "1 or 1=1". Empty text fails that check too, yet as a number it becomes NULL, so it is a
// case of its own.
TEST(SqlLiterals, QuotesDoubledAndBareNumbersChecked) {
  EXPECT_EQ(SqlLiteral(kKindText, "O'Brien"), "'O''Brien'");
  EXPECT_EQ(SqlLiteral(kKindPicturePath, ""), "''");
  EXPECT_EQ(SqlLiteral(kKindNumber, "12.5"), "12.5");
  EXPECT_EQ(SqlLiteral(kKindNumber, ""), "NULL");
  for (const char* ok : {"0", "-3", "+4.25", ".5", "1e3", "2.5E-2"}) EXPECT_TRUE(IsNumberLiteral(ok)) << ok;
  for (const char* bad : {"", "abc", "1,2", "1 or 1=1", "1e", "-", "1.2.3", "0x10"}) {
    EXPECT_FALSE(IsNumberLiteral(bad)) << bad;
  }
}

// A bound field needs its table in front. TORVANBH and TORVANRQ are filled by the database,
// through identity and default, so a form must not write them.
TEST(BoundFields, SystemColumnsAndNullAreNotBound) {
  EXPECT_TRUE(IsBoundField("T.Name"));
  EXPECT_FALSE(IsBoundField("null"));
  EXPECT_FALSE(IsBoundField("Name"));
  EXPECT_FALSE(IsBoundField("T.TORVANBH"));
  EXPECT_FALSE(IsBoundField("T.TORVANRQ"));
}

}  // namespace
}  // namespace torvan::datacmds
