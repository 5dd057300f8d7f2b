/*
 * Checks the connection text built for each database type and the two forms of a new GUID text.
 * The arguments run password, user, database, server, port, type.
 */
#include "util/connect_string.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace torvan::util {
namespace {

TEST(BuildConnectString, ByDatabaseType) {
  EXPECT_EQ(BuildConnectString("pw", "sa", "db1", "S", "", "MSSQL"),
            "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;"
            "Initial Catalog=db1;Data Source=S,1433");
  EXPECT_TRUE(BuildConnectString("pw", "sa", "db1", "S", "1500", "MSSQL").ends_with(";Data Source=S,1500"));
  // For ACCESS the user and server do not appear in the result.
  EXPECT_EQ(BuildConnectString("pw", "sa", "d.mdb", "S", "", "ACCESS"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Password=pw;Data Source=d.mdb;"
            "Persist Security Info=True");
  // Type names are case-sensitive, and an unknown one raises nothing: the error text comes back in
  // place of a connection string.
  EXPECT_EQ(BuildConnectString("pw", "sa", "d", "S", "", "mssql"),
            "DataBase ConnectString Error, DataBaseType : mssql");
}

TEST(NewGuidText, FormsAndUniqueness) {
  std::regex braced("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  std::regex bare("[0-9A-F]{32}");
  EXPECT_TRUE(std::regex_match(NewGuidText(true), braced));
  EXPECT_TRUE(std::regex_match(NewGuidText(false), bare));
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) seen.insert(NewGuidText(false));
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace torvan::util
