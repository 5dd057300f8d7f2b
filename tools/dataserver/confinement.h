#pragma once
// Keeps the SQL of one account inside its own database file: an SQLite authorizer that refuses
// ATTACH and DETACH (and with them VACUUM, which attaches a second file), the pragmas that touch
// files or the engine's safety, and the functions that reach the file system; plus engine limits
// and settings to the same end. docs/dataserver.md lists the rules.

#include <string>

struct sqlite3;

namespace torvan::dataserver {

class Confinement {
 public:
  // Installs the rules on `db`; the object must outlive the handle's use.
  void apply(sqlite3* db);

  // The reason of the last refusal since clear(), empty when nothing was refused.
  const std::string& refusal() const { return refusal_; }
  void clear() { refusal_.clear(); }

 private:
  static int Authorize(void* self, int action, const char* a1, const char* a2, const char* db, const char* trigger);
  std::string refusal_;
};

}  // namespace torvan::dataserver
