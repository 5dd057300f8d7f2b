#pragma once
// The data server's accounts: which user may open which database, with the password kept as a
// salted PBKDF2 hash in a text file of the data folder. The file is re-read when it changes, so
// `adduser` takes effect on a running server.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "util/result.h"

namespace torvan::dataserver {

inline constexpr std::string_view kCredentialsFile = "credentials.txt";

class CredentialStore {
 public:
  explicit CredentialStore(std::filesystem::path dataDir);

  // Records (or replaces) the user's password for the database.
  util::Status add(std::string_view database, std::string_view user, std::string_view password);
  // True when the database has an account; an empty user matches any account of the database.
  bool check(std::string_view database, std::string_view user, std::string_view password);
  bool hasDatabase(std::string_view database);

  static bool ValidName(std::string_view name);

 private:
  struct Entry {
    std::string database, user, salt, hash;
    int iterations = 0;
  };
  // What identifies one version of the file: it is re-read when any of these changed.
  struct Stamp {
    bool exists = false;
    std::uintmax_t inode = 0, size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::filesystem::path file_;
  // Every call checks its login here, from all worker threads: the file is looked at outside the
  // lock and the lookups share it, so calls do not queue behind one another's system calls.
  std::shared_mutex mutex_;
  std::vector<Entry> entries_;
  std::optional<Stamp> loaded_;  // none: read the file at the next look
  // Keyed digests of logins already verified, so that each new connection does not pay for the
  // slow hash again. Cleared whenever the file changes.
  std::unordered_set<std::string> verified_;
  std::string cacheKey_;

  Stamp stamp() const;
  // Brings the accounts up to the file as it is now.
  void refresh();
  void reloadLocked(const Stamp& now);
  static std::string Derive(std::string_view password, std::string_view salt, int iterations);
};

}  // namespace torvan::dataserver
