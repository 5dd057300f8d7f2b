#pragma once
// Loads an application folder into the application's database through the remote data service:
// the tables of tables.sql (created when missing), the rows of seed.sql (for tables created in
// the same run), the field lists of the tables (TORVAN_CreateTable_data), every page of pages/
// (TORVAN_DudiviRevu_data, keyed by PageName) and the frame (TORVAN_Init_data, FRAME_CONFIG).
//
// Folder layout:
//   DIR/tables.sql      CREATE TABLE statements (MSSQL dialect), ";"-terminated
//   DIR/seed.sql        INSERT statements (optional)
//   DIR/frame.txt       the frame, name=value lines (optional)
//   DIR/pages/NAME.txt  one page definition per file; NAME is the page name

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "apploader/sql_script.h"
#include "data/data_module.h"

namespace torvan::apploader {

// A step that failed; the message names the file, the statement or page and the server's reply.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoadOptions {
  bool reset = false;  // drop and recreate the tables of tables.sql, then load the seed rows again
};

struct LoadSummary {
  int tablesCreated = 0;
  int tablesKept = 0;
  int seedStatements = 0;
  int seedSkipped = 0;
  int pages = 0;
  bool frame = false;
};

class AppLoader {
 public:
  // progress receives one human-readable line per step.
  AppLoader(data::DataModule& dm, std::function<void(std::string_view)> progress);

  // Runs every step in order. Raises LoadError (a reply other than the expected one) or
  // data::RemoteError (the data server could not be reached or broke off).
  LoadSummary Load(const std::filesystem::path& dir, const LoadOptions& options);

  // The steps, for callers that need only some of them.
  void CheckLogin();
  void LoadTables(const std::filesystem::path& file, bool reset, LoadSummary& summary);
  void LoadSeed(const std::filesystem::path& file, LoadSummary& summary);
  void StorePage(std::string_view name, std::string_view text);
  void StoreFrame(std::string_view text);

  bool TableExists(std::string_view table);

 private:
  data::DataModule& dm_;
  std::function<void(std::string_view)> progress_;
  std::set<std::string> created_;  // tables created in this run, upper-cased

  void exec(std::string_view sql, std::string_view what);
  // Replaces the text field of the record keyed by keyField = key, or inserts that record.
  void upsert(std::string_view table, std::string_view keyField, std::string_view key,
              std::string_view textField, std::string_view text, std::string_view what);
};

std::string ReadTextFile(const std::filesystem::path& file);

}  // namespace torvan::apploader
