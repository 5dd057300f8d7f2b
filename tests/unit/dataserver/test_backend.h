#pragma once
// A backend for in-process tests: SQLite in a temporary folder, or PostgreSQL when the CTest
// fixture has started one (TORVAN_TEST_POSTGRES names the file holding its connection string).
// Each TestBackend gets databases of its own on a shared PostgreSQL.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dataserver/backend.h"
#include "unit/data/test_process.h"

namespace torvan::dataserver::testing {

class TestBackend {
 public:
  TestBackend() {
    base_.dataDir = dir_.path();
    base_.interrupt = &stop;
    if (const char* file = std::getenv("TORVAN_TEST_POSTGRES"); file && *file) {
      std::ifstream in(file);
      std::getline(in, base_.postgresConnection);
      if (base_.postgresConnection.empty())
        ADD_FAILURE() << "PostgreSQL did not start for the tests: no connection string in " << file;
      base_.kind = "postgresql";
      static int instances = 0;
      base_.postgresPrefix = "b" + std::to_string(getpid()) + "_" + std::to_string(++instances) + "_";
    }
  }

  bool postgres() const { return base_.kind == "postgresql"; }

  std::atomic<bool> stop{false};  // the server's stop: running statements end

  // The database `name` (created when missing) through a backend keeping `cache` statements.
  std::unique_ptr<Database> open(std::size_t cache, const std::string& name = "testdb") {
    options_.push_back(std::make_unique<BackendOptions>(base_));
    options_.back()->statementCache = cache;
    auto backend = MakeBackend(*options_.back());
    EXPECT_TRUE(backend) << backend.error();
    if (!backend) return nullptr;
    auto made = (*backend)->create(name);
    EXPECT_TRUE(made.ok()) << made.error;
    auto db = (*backend)->open(name);
    EXPECT_TRUE(db) << db.error();
    return db ? std::move(*db) : nullptr;
  }

  // The rows of a query as lines, fields joined by `ch`; "error: …" when it fails.
  static std::string Text(Database& db, const std::string& sql, const char* ch = ",") {
    auto r = db.queryText(sql, ch, 0, Database::BlobForm::Base64);
    return r ? *r : "error: " + r.error();
  }

 private:
  torvan::testing::TempDir dir_;
  BackendOptions base_;
  std::vector<std::unique_ptr<BackendOptions>> options_;  // a backend keeps a reference to its options
};

}  // namespace torvan::dataserver::testing
