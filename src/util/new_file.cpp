/*
 * Writes bytes to a temporary file in the target's folder and then gives it the target's name, by
 * link for a new file and by rename for a replacement. All three writing functions go through
 * Place, which differs between the modes only in the early existence test and in that last step. A
 * PartFile owns the descriptor and the temporary name, and its destructor clears up on each
 * return. Failures go through WriteFailure, except for an existing target, which has a message of
 * its own.
 */
#include "util/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "util/log.h"
#include "util/paths.h"

namespace torvan::util {

namespace fs = std::filesystem;

namespace {

// Both refusals for an existing target start with this text, and IsTargetExists recognises them by
// it. Rewording one place alone would break that test.
constexpr std::string_view kExists = "the file exists already: ";

// The part file beside the target; removed on every path unless it was linked into place.
class PartFile {
 public:
  explicit PartFile(const fs::path& target) : path_(target.string() + ".XXXXXX.part") {
    // The 5 is the length of ".part", which tells the call where the six X's end. It writes the
    // chosen letters into path_ itself, so path_ names the real file afterwards. The file lies
    // beside the target because link and rename work only within one file system.
    fd_ = ::mkostemps(path_.data(), 5, O_CLOEXEC);
  }
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    // fd_ is -1 when nothing was opened and -2 after close(). After a link this removes just the
    // second name and the target keeps the content. After a rename the name is already gone and
    // the call finds nothing.
    if (fd_ != -1 || created_) ::unlink(path_.c_str());
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool opened() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  bool write(std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
      // A signal may interrupt a write before any byte is taken, so it is tried again. A short
      // write moves `done` on, and the loop sends the rest.
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += static_cast<std::size_t>(w);
    }
    return true;
  }
  // Closes the file; it stays on disk until the destructor.
  bool close() {
    // Files of the application folder are served to browsers: readable like any other.
    bool ok = ::fchmod(fd_, 0644) == 0;
    // close() stands first in the condition so that the descriptor is released even when fchmod
    // failed.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -2;
    created_ = true;
    return ok;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
};

enum class Mode { New, Replace };

Status Place(const fs::path& target, std::string_view bytes, Mode mode) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to nowhere also counts as existing. This early
  // test only spares the writing, and the link() below decides.
  if (mode == Mode::New && fs::exists(fs::symlink_status(target, ec)))
    return Status::failure(std::string(kExists) + target.string());
  PartFile part(target);
  if (!part.opened())
    return WriteFailure("cannot create", target, std::strerror(errno));
  if (!part.write(bytes)) {
    // Taken before close(), which may overwrite errno.
    const std::string why = std::strerror(errno);
    part.close();
    return WriteFailure("cannot write", target, why);
  }
  if (!part.close()) return WriteFailure("cannot write", target, std::strerror(errno));
  if (mode == Mode::Replace) {
    if (::rename(part.path().c_str(), target.c_str()) != 0)
      return WriteFailure("cannot write", target, std::strerror(errno));
    return Status::success();
  }
  // link() never replaces an existing name, so of two writers of one name only the first wins.
  if (::link(part.path().c_str(), target.c_str()) != 0) {
    if (errno == EEXIST) return Status::failure(std::string(kExists) + target.string());
    return WriteFailure("cannot create", target, std::strerror(errno));
  }
  return Status::success();
}

}  // namespace

Status WriteNewFile(const fs::path& target, std::string_view bytes) {
  return Place(target, bytes, Mode::New);
}

Status ReplaceFile(const fs::path& target, std::string_view bytes) {
  return Place(target, bytes, Mode::Replace);
}

Status CopyNewFile(const fs::path& source, const fs::path& target) {
  auto bytes = ReadFile(source);
  // An unreadable source ends the copy before a temporary file is made.
  if (!bytes) return Status::failure(bytes.error());
  return Place(target, *bytes, Mode::New);
}

bool IsTargetExists(const Status& s) { return s.error.starts_with(kExists); }

Status WriteFailure(std::string_view what, const fs::path& file, std::string_view reason) {
  static const Logger log("files");
  log.warn("file.write_failed", {{"path", file.string()}, {"reason", reason}});
  std::string text = std::string(what) + " '" + file.filename().string() + "'";
  if (!reason.empty()) text += ": " + std::string(reason);
  return Status::failure(std::move(text));
}

}  // namespace torvan::util
