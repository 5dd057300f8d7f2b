/*
 * Loads an application folder into the database through the DataModule. Load checks the folder and
 * the login, then runs tables.sql, seed.sql, the pages and the frame in that order, because seed
 * rows depend on which tables this run created, and pages and frame are stored in tables that must
 * exist by then. SQL failures come back as reply texts, which are turned into LoadError. The
 * counts go into a LoadSummary, and progress_ receives a line for the steps as they finish.
 */
#include "apploader/app_loader.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "util/items.h"
#include "util/text.h"

namespace torvan::apploader {

namespace {

namespace fs = std::filesystem;

// The system tables the runtime reads; created with these definitions when tables.sql does not
// define them.
const char* const kSystemTables[] = {
    "CREATE TABLE TORVAN_DudiviRevu_data (TORVANBH int IDENTITY(1,1), TORVANRQ datetime null default "
    "getdate(), PageName nvarchar(100) null, PageMx nvarchar(max) null)",
    "CREATE TABLE TORVAN_Init_data (TORVANBH int IDENTITY(1,1), TORVANRQ datetime null default "
    "getdate(), SZLX nvarchar(50) null, SZLR nvarchar(max) null)",
    "CREATE TABLE TORVAN_CreateTable_data (TORVANBH int IDENTITY(1,1), TORVANRQ datetime null default "
    "getdate(), TableName nvarchar(100) null, TableMx nvarchar(max) null)",
};

// Puts a statement on one line for messages. Over 70 characters it keeps 67 and adds "...", which
// makes exactly 70.
std::string Shorten(std::string_view sql) {
  std::string one;
  for (char c : sql) one += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  if (one.size() > 70) one = one.substr(0, 67) + "...";
  return one;
}

// Tells a count from an error message, since both arrive as text. An empty reply is no count.
bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsSystemTable(std::string_view name) { return util::StartsWithText(name, "TORVAN_"); }

}  // namespace

std::string ReadTextFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw LoadError("cannot read " + file.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

AppLoader::AppLoader(data::DataModule& dm, std::function<void(std::string_view)> progress)
    : dm_(dm), progress_(std::move(progress)) {}

// For statements without a result. Any reply other than kReplyOk is taken as the server's message
// and thrown, with what in front to say which step failed.
void AppLoader::exec(std::string_view sql, std::string_view what) {
  std::string reply = dm_.Get_ExecSqlStringNoReturn(sql);
  if (reply != data::kReplyOk) throw LoadError(std::string(what) + ": " + reply);
}

void AppLoader::CheckLogin() {
  // A refused login or a missing database answers its message instead of the row.
  std::string reply = dm_.Get_ExecSqlString("SELECT 1", ",");
  if (reply != "1") throw LoadError("the data server refused the database: " + reply);
}

// Asks for the row count and looks only at the form of the reply: "0" means an empty table that
// exists, any text that is not a number means no table.
bool AppLoader::TableExists(std::string_view table) {
  return AllDigits(dm_.Get_ExecSqlString("SELECT count(*) FROM " + std::string(table), ","));
}

// Must run before LoadSeed, which relies on created_. Definitions are handled table by table,
// while other statements in the file are run at every load, whether or not tables were kept.
void AppLoader::LoadTables(const fs::path& file, bool reset, LoadSummary& summary) {
  std::vector<std::string> statements = SplitSqlStatements(ReadTextFile(file));
  std::vector<TableDef> defs;
  for (const std::string& s : statements) {
    if (auto def = ParseCreateTable(s)) defs.push_back(*def);
  }
  const std::string where = file.filename().string();
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const std::string& s = statements[i];
    auto def = ParseCreateTable(s);
    const std::string what = where + " statement " + std::to_string(i + 1) + " (" + Shorten(s) + ")";
    if (!def) {
      exec(s, what);
      continue;
    }
    bool exists = TableExists(def->name);
    // Without reset an existing table is left alone with its rows. With reset it is dropped and
    // then takes the same path as a new one.
    if (exists && reset) {
      exec("DROP TABLE " + def->name, what + ", dropping the old table");
      exists = false;
    }
    if (exists) {
      ++summary.tablesKept;
      progress_("table " + def->name + ": exists, kept");
      continue;
    }
    exec(s, what);
    // Stored in upper case to match the lookup in LoadSeed; a kept table is not entered, which
    // protects its rows from the seed.
    created_.insert(util::UpperCase(def->name));
    ++summary.tablesCreated;
    progress_("table " + def->name + ": created");
  }
  // Comes after the file's own statements, so a definition of a system table in tables.sql takes
  // precedence over the built-in one.
  for (const char* ddl : kSystemTables) {
    auto def = ParseCreateTable(ddl);
    if (TableExists(def->name)) continue;
    exec(ddl, "creating the system table " + def->name);
    progress_("table " + def->name + ": created (built-in definition)");
  }
  // The record forms and the dictionary picker read a table's fields from its definition text.
  for (const TableDef& def : defs) {
    if (IsSystemTable(def.name)) continue;
    upsert("TORVAN_CreateTable_data", "TableName", def.name, "TableMx", TableDefinitionText(def),
           "field list of " + def.name);
  }
}

void AppLoader::LoadSeed(const fs::path& file, LoadSummary& summary) {
  std::vector<std::string> statements = SplitSqlStatements(ReadTextFile(file));
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const std::string& s = statements[i];
    std::string target = InsertTarget(s);
    // Rows go only into tables made in this run, so that loading again keeps the user's data.
    if (!target.empty() && !created_.count(util::UpperCase(target))) {
      ++summary.seedSkipped;
      continue;
    }
    exec(s, file.filename().string() + " statement " + std::to_string(i + 1) + " (" + Shorten(s) + ")");
    ++summary.seedStatements;
  }
  progress_("seed: " + std::to_string(summary.seedStatements) + " statements run, " +
            std::to_string(summary.seedSkipped) + " skipped (their tables existed)");
}

// Looks for the key first, then updates or inserts, so loading again replaces the text. Table and
// field names go into the SQL as they are; only key and text pass through SqlText.
void AppLoader::upsert(std::string_view table, std::string_view keyField, std::string_view key,
                       std::string_view textField, std::string_view text, std::string_view what) {
  const std::string t(table), k(keyField), f(textField);
  const std::string cond = k + "=" + SqlText(key);
  std::string count = dm_.Get_ExecSqlString("SELECT count(*) FROM " + t + " WHERE " + cond, ",");
  if (!AllDigits(count)) throw LoadError(std::string(what) + ": " + count);
  if (count != "0") {
    exec("UPDATE " + t + " SET " + f + "=" + SqlText(text) + " WHERE " + cond, what);
  } else {
    exec("INSERT INTO " + t + " (" + k + "," + f + ") VALUES (" + SqlText(key) + "," + SqlText(text) + ")", what);
  }
  // Read it back the way the runtime reads it, so that a text the server would alter is caught.
  std::string back = dm_.Read_OneRecord(t + "<p>" + f + "<p>" + k + "='" + util::ReplacedText(key, "'", "''", true) + "'");
  if (back != text) {
    throw LoadError(std::string(what) + ": the stored text reads back differently (" +
                    std::to_string(back.size()) + " bytes instead of " + std::to_string(text.size()) + ")");
  }
}

void AppLoader::StorePage(std::string_view name, std::string_view text) {
  upsert("TORVAN_DudiviRevu_data", "PageName", name, "PageMx", text, "page " + std::string(name));
}

void AppLoader::StoreFrame(std::string_view text) {
  // The key is fixed, so a second load replaces the frame instead of adding another.
  upsert("TORVAN_Init_data", "SZLX", "FRAME_CONFIG", "SZLR", text, "frame");
}

// A LoadError ends the load at the step where it occurs; the steps before it are not undone here.
LoadSummary AppLoader::Load(const fs::path& dir, const LoadOptions& options) {
  LoadSummary summary;
  if (!fs::is_directory(dir)) throw LoadError(dir.string() + " is not a folder");
  const fs::path tables = dir / "tables.sql";
  if (!fs::exists(tables)) throw LoadError(tables.string() + " is missing");
  CheckLogin();
  LoadTables(tables, options.reset, summary);
  if (fs::exists(dir / "seed.sql")) LoadSeed(dir / "seed.sql", summary);

  std::vector<fs::path> pages;
  if (fs::is_directory(dir / "pages")) {
    for (const auto& e : fs::directory_iterator(dir / "pages")) {
      if (e.is_regular_file() && e.path().extension() == ".txt") pages.push_back(e.path());
    }
  }
  std::sort(pages.begin(), pages.end());
  for (const fs::path& p : pages) {
    const std::string name = p.stem().string();
    const std::string text = NormalizeLineBreaks(ReadTextFile(p));
    // Tests for a prefix, line break included, so it has to see the normalized text. A page that
    // fails it is still stored.
    if (text.rfind("<Config>\r\n", 0) != 0) {
      // The runtime would read it as the older flat format; a designer's page starts with <Config>.
      progress_("page " + name + ": warning: the first line is not <Config>");
    }
    StorePage(name, text);
    ++summary.pages;
    progress_("page " + name + ": stored (" + std::to_string(text.size()) + " bytes)");
  }
  if (fs::exists(dir / "frame.txt")) {
    StoreFrame(NormalizeLineBreaks(ReadTextFile(dir / "frame.txt")));
    summary.frame = true;
    progress_("frame: stored");
  }
  return summary;
}

}  // namespace torvan::apploader
