/*
 * Exercises Dataset as a cursor over typed rows, as a filtered and sorted view of stored rows, and
 * as a byte stream that is saved and loaded back. Fill supplies the three records that most
 * expected counts and texts rest on. Each test builds its own Dataset, so no state passes between
 * them.
 */
#include "data/dataset.h"

#include <gtest/gtest.h>

#include <random>

namespace torvan::data {
namespace {

void Fill(Dataset& ds) {
  ds.defineFields({{"BH", FieldType::Integer}, {"MC", FieldType::Text, 20}, {"Pic", FieldType::Blob}});
  ds.appendRow({CellValue::integer(1), CellValue::text("one"), CellValue()});
  // The blob begins with a zero byte, so its length of 5 is given; a plain literal would end there
  // and come out empty.
  ds.appendRow({CellValue::integer(2), CellValue::text("two"), CellValue::blob(std::string("\0\x89PNG", 5))});
  ds.appendRow({CellValue::integer(3), CellValue(), CellValue()});
}

TEST(Dataset, CursorWalksTheRecords) {
  Dataset ds("t");
  Fill(ds);
  std::vector<std::string> seen;
  for (ds.first(); !ds.eof(); ds.next()) seen.push_back(ds.text("mc"));  // names ignore case
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", ""}));
  // Running past the end leaves the record number at the last record, so prior() goes to 2 and not
  // to 3.
  EXPECT_EQ(ds.recNo(), 3u);
  ds.prior();
  EXPECT_EQ(ds.recNo(), 2u);
  ds.first();
  ds.prior();
  EXPECT_TRUE(ds.bof());
  ds.setRecNo(99);
  EXPECT_EQ(ds.recNo(), 3u);
}

TEST(Dataset, EmptyDatasetHasRecordNumberZeroAndRefusesValues) {
  Dataset ds("t");
  ds.defineFields({{"A", FieldType::Text, 10}});
  ds.first();
  EXPECT_TRUE(ds.eof());
  EXPECT_EQ(ds.recNo(), 0u);
  EXPECT_THROW(ds.value("A"), DatasetError);
  EXPECT_THROW(ds.requireField("nope"), DatasetError);
}

TEST(Dataset, InsertGoesBeforeTheCurrentRecordAndDeleteKeepsThePosition) {
  Dataset ds("t");
  Fill(ds);
  ds.setRecNo(2);
  ds.insertRow();
  ds.setValue("MC", CellValue::text("new"));
  // The new row takes number 2 and pushes "two" to 3; deleting it puts "two" back under the
  // cursor.
  EXPECT_EQ(ds.recNo(), 2u);
  ds.first();
  ds.next();
  EXPECT_EQ(ds.text("MC"), "new");
  ds.deleteCurrent();
  EXPECT_EQ(ds.recordCount(), 3u);
  EXPECT_EQ(ds.text("MC"), "two");
}

TEST(Dataset, ViewFilterAndOrderOnlyRepointTheView) {
  Dataset ds("t");
  Fill(ds);
  // Hides record 2, so the view counts 2 while the store keeps 3. The descending order then puts 3
  // ahead of 1.
  ds.setViewFilter([](const Row& r) { return r[0].asInteger() != 2; });
  EXPECT_EQ(ds.recordCount(), 2u);
  EXPECT_EQ(ds.storedCount(), 3u);
  ds.setViewOrder([](const Row& a, const Row& b) { return a[0].asInteger() > b[0].asInteger(); });
  ds.first();
  EXPECT_EQ(ds.text("BH"), "3");
  ds.setViewFilter(nullptr);
  EXPECT_EQ(ds.recordCount(), 3u);
}

TEST(Dataset, StreamRoundTripKeepsTypesNullsAndBinaryValues) {
  Dataset a("a");
  Fill(a);
  // This number does not fit in 32 bits, so a narrowed integer would show after loading.
  a.appendRow({CellValue::integer(-9000000000LL), CellValue::text("x"), CellValue()});
  Dataset b("b");
  b.load(a.save());
  ASSERT_EQ(b.fields(), a.fields());
  ASSERT_EQ(b.recordCount(), 4u);
  b.setRecNo(2);
  EXPECT_EQ(b.value("Pic").blobBytes(), std::string("\0\x89PNG", 5));
  b.setRecNo(3);
  EXPECT_TRUE(b.value("MC").isNull());
  b.setRecNo(4);
  EXPECT_EQ(b.value("BH").asInteger(), -9000000000LL);
  EXPECT_EQ(b.recNo(), 4u);
}

TEST(Dataset, BadStreamLeavesTheDatasetAsItWas) {
  Dataset a("a");
  Fill(a);
  std::string s = a.save();
  for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(10), s.size() - 1}) {
    Dataset b("b");
    // Filled first, so that a load which clears the rows before it fails would change the count.
    Fill(b);
    EXPECT_THROW(b.load(std::string_view(s).substr(0, cut)), DatasetError) << cut;
    EXPECT_EQ(b.recordCount(), 3u);
  }
  Dataset c("c");
  EXPECT_THROW(c.load("TVDS\x01\xff\xff\xff\xff"), DatasetError);  // absurd field count
}

TEST(Dataset, MutatedStreamsLoadOrRaiseDatasetError) {
  Dataset a("a");
  Fill(a);
  std::string base = a.save();
  std::mt19937 rng(777);
  for (int round = 0; round < 3000; ++round) {
    std::string s = base;
    // The bound is drawn anew on each pass, from 1 to 3, so a stream gets one to three edits.
    for (int e = 0; e < 1 + static_cast<int>(rng() % 3); ++e) {
      if (rng() % 2) s[rng() % s.size()] = static_cast<char>(rng());
      else s.resize(rng() % (s.size() + 1));
      // Keeps the modulo by s.size() from dividing by zero on the next edit.
      if (s.empty()) s = "T";
    }
    Dataset b("b");
    try {
      b.load(s);
      for (b.first(); !b.eof(); b.next())
        for (std::size_t f = 0; f < b.fieldCount(); ++f) (void)b.value(f).asText();
    } catch (const DatasetError&) {
    }
  }
}

TEST(Dataset, FloatReadingOfTextsFailsClearly) {
  EXPECT_DOUBLE_EQ(CellValue::text("1.25").asFloat(), 1.25);
  EXPECT_THROW(CellValue::text("abc").asFloat(), DatasetError);
  EXPECT_THROW(CellValue().asFloat(), DatasetError);
}

}  // namespace
}  // namespace torvan::data
