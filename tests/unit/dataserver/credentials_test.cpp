/*
 * Tests the credential store on a temporary folder, and the connect-string parser, without
 * starting a server. The store tests add accounts, check combinations of database, user and
 * password, and look into the file that was written. Two store objects on one folder stand for
 * separate programs sharing it. The remaining tests cover which names are accepted and how each
 * form of connect string yields its database, user and password.
 */
#include "dataserver/credentials.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dataserver/backend.h"
#include "unit/data/test_process.h"

namespace torvan::dataserver {
namespace {

// A file that cannot be opened gives an empty text. The password search below would then pass, but
// both hashes would stay empty and the final comparison would fail.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Credentials, ChecksSaltedHashesAndNeverStoresThePassword) {
  testing::TempDir dir;
  CredentialStore store(dir.path());
  ASSERT_TRUE(store.add("TORVAN_a", "a", "pa55word").ok());
  ASSERT_TRUE(store.add("TORVAN_b", "b", "pa55word").ok());
  EXPECT_TRUE(store.check("TORVAN_a", "a", "pa55word"));
  EXPECT_TRUE(store.check("TORVAN_a", "a", "pa55word"));  // again, from the cache
  EXPECT_TRUE(store.check("TORVAN_a", "", "pa55word"));   // a form without a user
  EXPECT_FALSE(store.check("TORVAN_a", "a", "wrong"));
  // An empty user is accepted above, but a user that is given has to belong to the database, even
  // when the password is right.
  EXPECT_FALSE(store.check("TORVAN_a", "b", "pa55word"));
  EXPECT_FALSE(store.check("TORVAN_c", "a", "pa55word"));
  std::string file = ReadAll(dir.path() / kCredentialsFile);
  EXPECT_EQ(file.find("pa55word"), std::string::npos);
  // Same password, different salt: the two hashes differ.
  std::istringstream lines(file);
  std::string l, hashes[2];
  int n = 0;
  // The hash is taken as whatever follows the last space of a line; blank lines and "#" comments
  // are skipped, and n < 2 keeps the index inside the array.
  while (std::getline(lines, l))
    if (!l.empty() && l[0] != '#' && n < 2) hashes[n++] = l.substr(l.rfind(' '));
  EXPECT_NE(hashes[0], hashes[1]);
}

TEST(Credentials, PasswordChangeByAnotherStoreIsSeen) {
  testing::TempDir dir;
  CredentialStore server(dir.path());
  ASSERT_TRUE(CredentialStore(dir.path()).add("TORVAN_a", "a", "one").ok());
  EXPECT_TRUE(server.check("TORVAN_a", "a", "one"));
  // Adding an existing account again replaces its password. The check just before succeeded with
  // the old one, so a remembered success must not outlive the change.
  ASSERT_TRUE(CredentialStore(dir.path()).add("TORVAN_a", "a", "two-longer").ok());
  EXPECT_FALSE(server.check("TORVAN_a", "a", "one"));
  EXPECT_TRUE(server.check("TORVAN_a", "a", "two-longer"));
}

TEST(Credentials, NamesThatCouldLeaveTheDataFolderAreRefused) {
  for (const char* bad : {"", "../x", "a/b", "a\\b", ".hidden", "a b", "x..y"})
    EXPECT_FALSE(CredentialStore::ValidName(bad)) << bad;
  // A single dot inside a name is fine; a leading dot or two in a row is not.
  EXPECT_TRUE(CredentialStore::ValidName("TORVAN_demo-1.x"));
}

TEST(ConnectString, NamesTheDatabaseByForm) {
  struct Case {
    const char* cs;
    const char* db;
    const char* user;
    const char* password;
  };
  // With an Initial Catalog, that is the database and Data Source is only the host. Without one,
  // Data Source names it, and a path is cut to the bare file name: C:\apps\TORVAN_x.mdb gives
  // TORVAN_x. A missing User ID gives an empty user.
  const Case cases[] = {
      {"Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=demo;Initial Catalog=TORVAN_demo;"
       "Data Source=10.0.0.1,1433",
       "TORVAN_demo", "demo", "pw"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Password=pw;Data Source=TORVAN_demo;Persist Security Info=True",
       "TORVAN_demo", "", "pw"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Password=;Data Source=C:\\apps\\TORVAN_x.mdb", "TORVAN_x", "", ""},
  };
  for (const auto& c : cases) {
    auto t = ParseConnectString(c.cs);
    ASSERT_TRUE(t.ok()) << c.cs;
    EXPECT_EQ(t->database, c.db);
    EXPECT_EQ(t->user, c.user);
    EXPECT_EQ(t->password, c.password);
  }
  EXPECT_FALSE(ParseConnectString("DataBase ConnectString Error, DataBaseType : X").ok());
  // The name found in the string is held to the naming rule too, so a path fails the parse.
  EXPECT_FALSE(ParseConnectString("Initial Catalog=../../etc/passwd").ok());
}

}  // namespace
}  // namespace torvan::dataserver
