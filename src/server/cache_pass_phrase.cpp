/*
 * Reads a secret from a key file or, when there is none, generates one and stores it there, so
 * that later starts get the same value back. Creation is exclusive, and a caller that loses the
 * race returns the key it finds in the other's file.
 */
#include "server/cache_pass_phrase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "util/connect_string.h"
#include "util/text.h"

namespace torvan::server {
namespace {

// A file that cannot be opened gives an empty string, just like an empty file. Trimming drops the
// newline stored after the key.
std::string ReadKey(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return util::Trim(buf.str());
}

std::string ErrnoText(int e) { return std::strerror(e); }

}  // namespace

util::Result<std::string> LoadOrCreateCachePassPhrase(const std::filesystem::path& keyFile) {
  using R = util::Result<std::string>;
  std::error_code ec;
  if (std::filesystem::exists(keyFile, ec)) {
    if (std::string key = ReadKey(keyFile); !key.empty()) return key;
    // An empty key file (an interrupted first start) is replaced by a new key.
    std::filesystem::remove(keyFile, ec);
  }
  std::string key = util::RandomAlnumText(kCachePassPhraseLength);
  // O_EXCL: when two servers share the folder and start together, the first key wins.
  int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Saved at once, because the file calls in ReadKey may overwrite errno.
    int e = errno;
    if (e == EEXIST) {
      if (std::string other = ReadKey(keyFile); !other.empty()) return other;
    }
    return R::failure("cannot create the cache key file " + keyFile.string() + ": " + ErrnoText(e));
  }
  std::string line = key + "\n";
  ssize_t n = ::write(fd, line.data(), line.size());
  std::string failure = n < 0 ? ErrnoText(errno)
                        : n != static_cast<ssize_t>(line.size()) ? std::string("short write")
                                                                 : std::string();
  if (::close(fd) != 0 && failure.empty()) failure = ErrnoText(errno);
  if (!failure.empty()) {
    // A partly written file must go, or the next start would accept the truncated text as the key.
    std::filesystem::remove(keyFile, ec);
    return R::failure("cannot write the cache key file " + keyFile.string() + ": " + failure);
  }
  return key;
}

}  // namespace torvan::server
