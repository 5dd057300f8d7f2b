/*
 * Answers login checks from an in-memory copy of the accounts file. Both lookups, hasDatabase and
 * check, first call refresh, which compares a cheap stamp of the file with the one last loaded and
 * reloads when they differ; add rewrites the whole file and swaps it in by rename. Entries, stamp
 * and verified digests share one lock, held shared for lookups and exclusively for changes. A
 * reload clears the digests together with the entries, because they were proved against the old
 * ones.
 */
#include "dataserver/credentials.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "util/codec.h"
#include "util/connect_string.h"
#include "util/text.h"
#include "util/text_list.h"

namespace torvan::dataserver {

namespace fs = std::filesystem;

namespace {
// Used for new hashes only: each line of the file carries its own count, so raising this leaves
// older accounts working.
constexpr int kIterations = 60000;
constexpr std::string_view kScheme = "pbkdf2-sha256";

std::string Hex(std::string_view bytes) { return util::BytesToHex(bytes); }

// Two digits make one byte: "4a" gives 4 * 16 + 10 = 74, the letter J. One bad digit empties the
// whole result, and an empty hash can never match the 32 bytes that Derive returns.
std::string Unhex(std::string_view hex) {
  std::string out;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = val(hex[i]), lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}
}  // namespace

CredentialStore::CredentialStore(fs::path dataDir) : file_(std::move(dataDir) / kCredentialsFile) {
  std::string key(32, '\0');
  util::RandomBytes(key.data(), key.size());
  cacheKey_ = key;
}

// The accounts file separates its fields by spaces and skips lines starting with '#', so neither
// may occur in a name. Slashes, a leading dot and ".." are refused too, since a database name also
// becomes a file name.
bool CredentialStore::ValidName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
  return name.find("..") == std::string_view::npos;
}

std::string CredentialStore::Derive(std::string_view password, std::string_view salt, int iterations) {
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                    iterations, EVP_sha256(), sizeof out, out);
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

// The inode is included because add puts a new file in place by rename: the change shows even when
// size and time happen to be equal. A missing file gives the default stamp, which reloadLocked
// turns into an empty list of accounts.
CredentialStore::Stamp CredentialStore::stamp() const {
  struct stat st{};
  if (::stat(file_.c_str(), &st) != 0) return {};
  return {true, static_cast<std::uintmax_t>(st.st_ino), static_cast<std::uintmax_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void CredentialStore::refresh() {
  // The stamp is taken before the file is read, so a change made in between shows as a different
  // stamp at the next look.
  const Stamp now = stamp();
  {
    std::shared_lock lock(mutex_);
    if (loaded_ == now) return;
  }
  std::unique_lock lock(mutex_);
  reloadLocked(now);
}

void CredentialStore::reloadLocked(const Stamp& now) {
  // Another thread may have loaded this version while the caller waited for the exclusive lock.
  if (loaded_ == now) return;
  loaded_ = now;
  entries_.clear();
  verified_.clear();
  if (!now.exists) return;
  std::ifstream in(file_);
  std::string line;
  while (std::getline(in, line)) {
    line = util::Trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Entry e;
    std::string scheme;
    if (!(s >> e.database >> e.user >> scheme >> e.iterations >> e.salt >> e.hash)) continue;
    if (scheme != kScheme || e.iterations <= 0) continue;
    e.salt = Unhex(e.salt);
    e.hash = Unhex(e.hash);
    entries_.push_back(std::move(e));
  }
}

util::Status CredentialStore::add(std::string_view database, std::string_view user, std::string_view password) {
  if (!ValidName(database)) return util::Status::failure("invalid database name '" + std::string(database) + "'");
  if (!ValidName(user)) return util::Status::failure("invalid user name '" + std::string(user) + "'");
  std::unique_lock lock(mutex_);
  // Forgetting the stamp forces a fresh read, so the rewrite below starts from the accounts now in
  // the file.
  loaded_.reset();
  reloadLocked(stamp());
  Entry e{std::string(database), std::string(user), std::string(16, '\0'), {}, kIterations};
  util::RandomBytes(e.salt.data(), e.salt.size());
  e.hash = Derive(password, e.salt, e.iterations);
  std::erase_if(entries_, [&](const Entry& x) { return x.database == e.database && x.user == e.user; });
  entries_.push_back(e);
  fs::path tmp = file_;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "# torvan-dataserver accounts: database user scheme iterations salt hash\n";
    for (const auto& x : entries_)
      out << x.database << ' ' << x.user << ' ' << kScheme << ' ' << x.iterations << ' ' << Hex(x.salt)
          << ' ' << Hex(x.hash) << '\n';
    if (!out) return util::Status::failure("cannot write " + tmp.string());
  }
  std::error_code ec;
  fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, ec);
  fs::rename(tmp, file_, ec);
  if (ec) return util::Status::failure("cannot write " + file_.string() + ": " + ec.message());
  // The next lookup then reads the new file back and clears verified_, which may still hold a
  // login with the replaced password.
  loaded_.reset();
  return util::Status::success();
}

bool CredentialStore::hasDatabase(std::string_view database) {
  refresh();
  std::shared_lock lock(mutex_);
  for (const auto& e : entries_)
    if (e.database == database) return true;
  return false;
}

bool CredentialStore::check(std::string_view database, std::string_view user, std::string_view password) {
  // The zero bytes keep the parts apart: database "ab" with user "c" and database "a" with user
  // "bc" give different digests.
  std::string login(database);
  login += '\0';
  login += user;
  login += '\0';
  login += password;
  unsigned char mac[32];
  unsigned int macLen = sizeof mac;
  HMAC(EVP_sha256(), cacheKey_.data(), static_cast<int>(cacheKey_.size()),
       reinterpret_cast<const unsigned char*>(login.data()), login.size(), mac, &macLen);
  OPENSSL_cleanse(login.data(), login.size());
  std::string digest(reinterpret_cast<char*>(mac), macLen);

  // Copies, because another thread may reload entries_ while the hashes are computed without the
  // lock.
  std::vector<Entry> candidates;
  refresh();
  {
    std::shared_lock lock(mutex_);
    if (verified_.contains(digest)) return true;
    for (const auto& e : entries_)
      if (e.database == database && (user.empty() || e.user == user)) candidates.push_back(e);
  }
  // The slow hash runs outside the lock so that one login never holds up the others.
  for (const auto& e : candidates) {
    std::string h = Derive(password, e.salt, e.iterations);
    if (h.size() == e.hash.size() && CRYPTO_memcmp(h.data(), e.hash.data(), h.size()) == 0) {
      std::unique_lock lock(mutex_);
      verified_.insert(digest);
      return true;
    }
  }
  return false;
}

}  // namespace torvan::dataserver
