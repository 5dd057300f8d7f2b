// The field names of a query's rows, on SQLite and (in the PostgreSQL variant) PostgreSQL: the
// same on both, as the application created and spelled them.

#include <gtest/gtest.h>

#include <string>

#include "data/dataset.h"
#include "unit/dataserver/test_backend.h"

namespace torvan::dataserver {
namespace {

// The field names of the query's rows joined by ","; "error: …" when it fails.
std::string Names(Database& db, const std::string& sql) {
  data::Dataset ds;
  auto st = db.queryDataSet(sql, ds);
  if (!st.ok()) return "error: " + st.error;
  std::string out;
  for (const auto& f : ds.fields()) out += (out.empty() ? "" : ",") + f.name;
  return out;
}

TEST(FieldNames, ComeBackAsCreatedOnEveryBackend) {
  testing::TestBackend backend;
  auto db = backend.open(8, "names");
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE Orders (OrderID int, CustomerName nvarchar(20) null, Created date null); "
                       "ALTER TABLE Orders ADD ShipDate datetime null; "
                       "CREATE TABLE lower_case (id int); "
                       "INSERT INTO Orders (OrderID, CustomerName) VALUES (1, 'a'); INSERT INTO lower_case (id) VALUES (1)",
                       Statements::Many)
                  .ok());
  struct Case {
    const char* sql;
    const char* names;
  };
  const Case cases[] = {
      {"select * from Orders", "OrderID,CustomerName,Created,ShipDate"},
      {"SELECT o.* FROM Orders o WHERE orderid = 1", "OrderID,CustomerName,Created,ShipDate"},
      {"select customername, SHIPDATE from Orders", "CustomerName,ShipDate"},
      {"select OrderID as Number, CustomerName as CUSTOMERNAME from Orders", "Number,CUSTOMERNAME"},
      {"select count(*) as Total from Orders", "Total"},
      {"select * from lower_case", "id"},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(*db, c.sql), c.names) << c.sql;
  // Another client of the same database sees the same names.
  auto other = backend.open(0, "names");
  ASSERT_TRUE(other);
  EXPECT_EQ(Names(*other, "select * from Orders"), "OrderID,CustomerName,Created,ShipDate");
}

}  // namespace
}  // namespace torvan::dataserver
