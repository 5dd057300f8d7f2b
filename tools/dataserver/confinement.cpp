#include "dataserver/confinement.h"

#include <sqlite3.h>

#include <string_view>

#include "util/text.h"

namespace torvan::dataserver {

namespace {

enum class PragmaUse {
  Query,     // may only be read (no argument)
  Argument,  // its argument names a table, an index or a count; it changes nothing
  Setting,   // may be set: it changes only this connection's handle or a field of its own database
};

struct PragmaRule {
  std::string_view name;
  PragmaUse use;
};

// Every pragma not listed here is refused: among them the ones that name files
// (temp_store_directory, data_store_directory), reveal them (database_list), change how the file
// is written or locked (journal_mode=, synchronous=, locking_mode, mmap_size, page_size=,
// auto_vacuum=, wal_checkpoint …), lift the engine's safety (writable_schema, trusted_schema,
// cell_size_check, ignore_check_constraints …) or its memory bounds (cache_size=, soft_heap_limit,
// hard_heap_limit, threads).
constexpr PragmaRule kPragmas[] = {
    {"table_info", PragmaUse::Argument},      {"table_xinfo", PragmaUse::Argument},
    {"table_list", PragmaUse::Argument},      {"index_list", PragmaUse::Argument},
    {"index_info", PragmaUse::Argument},      {"index_xinfo", PragmaUse::Argument},
    {"foreign_key_list", PragmaUse::Argument}, {"foreign_key_check", PragmaUse::Argument},
    {"integrity_check", PragmaUse::Argument}, {"quick_check", PragmaUse::Argument},
    {"collation_list", PragmaUse::Query},     {"function_list", PragmaUse::Query},
    {"module_list", PragmaUse::Query},        {"pragma_list", PragmaUse::Query},
    {"compile_options", PragmaUse::Query},    {"data_version", PragmaUse::Query},
    {"schema_version", PragmaUse::Query},     {"encoding", PragmaUse::Query},
    {"page_count", PragmaUse::Query},         {"page_size", PragmaUse::Query},
    {"freelist_count", PragmaUse::Query},     {"journal_mode", PragmaUse::Query},
    {"synchronous", PragmaUse::Query},        {"auto_vacuum", PragmaUse::Query},
    {"cache_size", PragmaUse::Query},         {"busy_timeout", PragmaUse::Query},
    {"user_version", PragmaUse::Setting},     {"application_id", PragmaUse::Setting},
    {"foreign_keys", PragmaUse::Setting},     {"defer_foreign_keys", PragmaUse::Setting},
    {"recursive_triggers", PragmaUse::Setting}, {"case_sensitive_like", PragmaUse::Setting},
    {"query_only", PragmaUse::Setting},       {"reverse_unordered_selects", PragmaUse::Setting},
    {"optimize", PragmaUse::Setting},
};

// Functions that read or write files or reach into the engine; load_extension is also switched
// off on the handle.
constexpr std::string_view kRefusedFunctions[] = {"load_extension", "readfile", "writefile", "edit",
                                                  "fts3_tokenizer"};

const PragmaRule* FindPragma(std::string_view name) {
  for (const auto& rule : kPragmas)
    if (util::SameText(rule.name, name)) return &rule;
  return nullptr;
}

}  // namespace

void Confinement::apply(sqlite3* db) {
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  // Refuses writes that can corrupt the file (writable_schema, shadow tables, journal_mode=OFF).
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_set_authorizer(db, &Confinement::Authorize, this);
}

int Confinement::Authorize(void* self, int action, const char* a1, const char* a2, const char*, const char*) {
  auto& c = *static_cast<Confinement*>(self);
  auto refuse = [&c](std::string why) {
    c.refusal_ = std::move(why);
    return SQLITE_DENY;
  };
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return refuse("ATTACH, DETACH and VACUUM are not allowed on this data server (an account works inside its own "
                    "database only)");
    case SQLITE_PRAGMA: {
      std::string_view name = a1 ? a1 : "";
      const PragmaRule* rule = FindPragma(name);
      if (!rule) return refuse("PRAGMA " + std::string(name) + " is not allowed on this data server");
      if (rule->use == PragmaUse::Query && a2)
        return refuse("PRAGMA " + std::string(name) + " may only be read on this data server");
      return SQLITE_OK;
    }
    case SQLITE_FUNCTION: {
      std::string_view name = a2 ? a2 : "";
      for (auto refused : kRefusedFunctions)
        if (util::SameText(refused, name))
          return refuse("the function " + std::string(name) + " is not allowed on this data server");
      return SQLITE_OK;
    }
    default: return SQLITE_OK;
  }
}

}  // namespace torvan::dataserver
