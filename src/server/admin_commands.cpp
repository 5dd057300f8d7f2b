/*
 * Answers the administrative commands. Handle matches the document path, checks the sender's
 * address, then replies with the version or with a text chosen by the bool result of the command's
 * method. Application files live below AppFolder, so the methods put names from a request through
 * IsSafeName before building a path. Uploads reach their final name by a rename. An update is
 * downloaded, hashed, made executable and started through one open descriptor, with updateMutex_
 * held throughout. The free functions at the end start child processes and compute SHA-256 hashes.
 */
#include "server/admin_commands.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "data/directory_client.h"
#include "util/codec.h"
#include "util/items.h"
#include "util/log.h"
#include "util/paths.h"
#include "util/text.h"

// POSIX leaves this declaration to the program; Spawn passes it on so that children inherit the
// server's environment.
extern char** environ;

namespace torvan::server {
namespace fs = std::filesystem;

namespace {

const util::Logger& Log() {
  static const util::Logger log("server");
  return log;
}

// The administrative commands' document paths, compared exactly.
constexpr std::array<std::string_view, 7> kCommandPaths = {
    "/Version",     "/VYXServerUpdate", "/VYXCopyUIFile",   "/VYXCreateDir",
    "/ClearCache",  "/RefreshVYXExpand", "/UpLoadUIFile"};

const char* Reply(bool ok) { return ok ? "VYX_OK" : "VYX_ERROR"; }

// The error_code overload keeps a failed removal from throwing. A path that does not exist counts
// as success, because remove_all reports no error for it.
bool RemoveAll(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
  return !ec;
}

// An address as 16 bytes, IPv4 in its IPv4-mapped IPv6 form, so both spellings compare equal.
std::optional<in6_addr> ParseAddress(std::string_view text) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string s(text);
  in6_addr a{};
  in_addr v4{};
  if (::inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    a.s6_addr[10] = a.s6_addr[11] = 0xFF;
    std::memcpy(&a.s6_addr[12], &v4, 4);
    return a;
  }
  if (::inet_pton(AF_INET6, s.c_str(), &a) == 1) return a;
  return std::nullopt;
}

bool IsMappedV4(const in6_addr& a) {
  static const unsigned char kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(a.s6_addr, kPrefix, 12) == 0;
}

// A temporary file that is removed unless it was moved into place.
struct TempFile {
  std::string path;
  // Set once there is nothing left to remove: the file was renamed to its target, or it was never
  // created.
  bool kept = false;
  ~TempFile() {
    std::error_code ec;
    if (!kept) fs::remove(path, ec);
  }
};

// Writes `body` to `target` through a file of its own, so two uploads of one name never mix.
bool WriteWhole(const fs::path& target, const std::string& body) {
  // The part file sits beside its target, so the rename stays within one directory and replaces an
  // older file in one step; readers see the old or the new content, not a half-written one.
  TempFile part{target.string() + ".XXXXXX.part"};
  // The 5 is the length of ".part", which must stay behind the six X characters. mkostemps
  // overwrites those X characters inside part.path, so the destructor and the rename use the name
  // really created.
  int fd = ::mkostemps(part.path.data(), 5, O_CLOEXEC);
  if (fd < 0) {
    part.kept = true;  // nothing was created
    return false;
  }
  bool ok = true;
  // write may take fewer bytes than offered, so the loop continues at `done`: of 10 bytes with 4
  // written, the next call offers 6 from offset 4. An interrupted call is repeated; another error
  // or a zero result ends the loop as a failure.
  for (std::size_t done = 0; ok && done < body.size();) {
    ssize_t w = ::write(fd, body.data() + done, body.size() - done);
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    if (ok) done += static_cast<std::size_t>(w);
  }
  // Uploaded files are served to browsers: readable like any other public file.
  ok = ::fchmod(fd, 0644) == 0 && ok;
  // The call stands left of && so that it runs even after a failed write; the other way round the
  // descriptor would leak. An error reported only at close also prevents the rename.
  ok = ::close(fd) == 0 && ok;
  std::error_code ec;
  if (ok) fs::rename(part.path, target, ec);
  part.kept = ok && !ec;
  return part.kept;
}

}  // namespace

bool IsCommandPath(std::string_view path) {
  for (std::string_view p : kCommandPaths)
    if (p == path) return true;
  return false;
}

bool IsLoopbackAddress(std::string_view address) {
  auto a = ParseAddress(address);
  if (!a) return false;
  if (IsMappedV4(*a)) return a->s6_addr[12] == 127;
  static const in6_addr kLoopback = IN6ADDR_LOOPBACK_INIT;
  return std::memcmp(a->s6_addr, kLoopback.s6_addr, 16) == 0;
}

// The lambda picks the descriptor overload, which the bare name SpawnDetached could not do for a
// std::function. The settings are kept by reference and must outlive this object.
AdminCommands::AdminCommands(const ServerSettings& settings)
    : startProgram([](int fd, const std::vector<std::string>& argv) { return SpawnDetached(fd, argv); }),
      checkAppPassword([this](const std::string& hydwid, const std::string& password) {
        return DirectoryKnowsPassword(hydwid, password);
      }),
      settings_(settings) {}

bool AdminCommands::DirectoryKnowsPassword(const std::string& hydwid,
                                           const std::string& password) const {
  // An exception from the directory request counts as a wrong password, so a copy is refused while
  // the directory cannot be asked.
  try {
    data::DirectoryClient directory(settings_.directoryUrl,
                                    std::chrono::milliseconds(settings_.directoryTimeoutMs));
    return util::GetItem(directory.request(data::AppConnInfoQuery(hydwid, password)), "<p>", 1) ==
           "VYX_OK";
  } catch (const std::exception& e) {
    Log().warn("copyuifile.directory_failed", {{"error", e.what()}});
    return false;
  }
}

// Does not check hydwid itself: callers run IsSafeName on it first, and a new caller must do the
// same.
fs::path AdminCommands::AppFolder(const std::string& hydwid) const {
  return settings_.filesFolder() / "SRC" / hydwid;
}

bool AdminCommands::Allowed(const std::string& address) const {
  // Unless the operator says otherwise, only tools on this machine may send commands.
  if (settings_.adminAllowFrom.empty()) return IsLoopbackAddress(address);
  auto client = ParseAddress(address);
  for (const auto& allowed : settings_.adminAllowFrom) {
    if (allowed == "*" || allowed == address) return true;
    auto a = ParseAddress(allowed);
    if (client && a && std::memcmp(client->s6_addr, a->s6_addr, 16) == 0) return true;
  }
  return false;
}

integration::HttpOptions AdminCommands::DownloadOptions() const {
  integration::HttpOptions opt;
  opt.timeoutMs = settings_.outboundTimeoutMs;
  opt.connectTimeoutMs = settings_.outboundConnectTimeoutMs;
  return opt;
}

std::optional<std::string> AdminCommands::Handle(const AdminRequest& rq) {
  if (!IsCommandPath(rq.path)) return std::nullopt;

  const auto& p = rq.params;
  // Parameters are logged by name only: their values may carry file contents or addresses.
  Log().info("admin.command", {{"path", rq.path}, {"from", rq.remoteAddress}});
  // Comes before the dispatch, so it covers "/Version" too. A refused command is still answered
  // here; nullopt would hand it to the web UI layer.
  if (!Allowed(rq.remoteAddress)) {
    Log().warn("admin.refused", {{"path", rq.path}, {"from", rq.remoteAddress}});
    return std::string("VYX_ERROR");
  }

  if (rq.path == "/Version") return std::string(kServerVersion);
  if (rq.path == "/VYXServerUpdate") {
    if (VYXServerUpdate(p.value("HostIP"), p.value("HostPort")))
      return std::string("VYX_Mobile_Update Started,Please Wait for a while...");
    return std::string("VYX_ERROR");
  }
  if (rq.path == "/VYXCopyUIFile") {
    // Only a copy that knows the target application's password may write into it.
    constexpr std::string_view kBearer = "Bearer ";
    const std::string& auth = rq.authorization;
    // "Bearer abc" gives "abc". A header without the prefix gives an empty password, which is
    // refused below without asking the directory.
    const std::string password = util::StartsWith(auth, kBearer) ? auth.substr(kBearer.size()) : "";
    if (password.empty() || !checkAppPassword || !checkAppPassword(p.value("Target_HYDWID"), password)) {
      Log().warn("admin.refused", {{"path", rq.path}, {"reason", "not the target application's password"}});
      return std::string("VYX_ERROR");
    }
    // The password was checked for Target_HYDWID, so the copy must write to that same parameter.
    // Only the two file names arrive hex-encoded.
    return std::string(Reply(VYXCopyUIFile(util::HexToText(p.value("Source_Filename")),
                                           p.value("Source_IP"), p.value("Source_Port"),
                                           p.value("Source_HYDWID"), p.value("Target_HYDWID"),
                                           util::HexToText(p.value("Target_Filename")),
                                           p.value("IfDelCache") == "true")));
  }
  if (rq.path == "/VYXCreateDir")
    return std::string(Reply(VYXCreateAndDelDir(p.value("ExecType"), p.value("HYDWID"))));
  if (rq.path == "/ClearCache")
    return std::string(Reply(ClearCache(p.value("HYDWID"), p.value("ClearType"))));
  if (rq.path == "/RefreshVYXExpand") return std::string(Reply(RefreshVYXExpand()));
  // Reached only by "/UpLoadUIFile", since IsCommandPath let no other path through. A path added
  // to kCommandPaths needs its own branch above, or it would be handled as an upload.
  return std::string(Reply(UpLoadUIFile(rq.body, p.value("HYDWID"), p.value("Filename"))));
}

bool AdminCommands::VYXServerUpdate(const std::string& hostname, const std::string& hostport) {
  // One update at a time: a second request while one runs is refused, not queued.
  std::unique_lock busy(updateMutex_, std::try_to_lock);
  if (!busy.owns_lock()) {
    Log().warn("update.refused", {{"reason", "another update is running"}});
    return false;
  }
  if (settings_.updateSha256.empty()) {
    Log().warn("update.refused", {{"reason", "no UpdateSha256 configured"}});
    return false;
  }
  auto base = integration::HttpBaseUrl(hostname, hostport);
  if (!base) {
    Log().warn("update.refused", {{"reason", base.error()}});
    return false;
  }
  integration::HttpOptions opt = DownloadOptions();
  opt.noCache = true;
  opt.followRedirects = false;
  auto program = integration::DownloadToTempFile(*base + "/VYX_Client/Update.exe",
                                                 settings_.startFolder, "Update.exe", opt);
  if (!program) {
    Log().warn("update.download_failed", {{"error", program.error()}});
    return false;
  }
  // The check and the start use the same descriptor, so what runs is exactly what was checked,
  // whatever happens to any file name meanwhile.
  if (!util::SameText(DescriptorSha256(program->fd()), settings_.updateSha256)) {
    Log().warn("update.refused", {{"reason", "SHA-256 differs from UpdateSha256"}});
    return false;
  }
  if (::fchmod(program->fd(), 0700) != 0) {
    Log().warn("update.failed", {{"error", std::string("cannot make the program executable: ") +
                                               std::strerror(errno)}});
    return false;
  }
  // Under its usual name for the operator; the start does not depend on it.
  fs::path named = settings_.startFolder / "Update.exe";
  if (auto st = program->moveTo(named); !st) Log().warn("update.rename_failed", {{"error", st.error}});
  // With the default programName the arguments after the program's own path are "torvan-runtime",
  // "D_torvan-runtime", the download URL and "D_torvan-runtime" again. The update program gets
  // them by position, so their order matters.
  std::vector<std::string> argv = {named.string(), programName, "D_" + programName,
                                   *base + "/VYX_Server/TORVAN_DudiviRevu_Mobile.exe",
                                   "D_" + programName};
  bool started = startProgram && startProgram(program->fd(), argv);
  Log().info("update.started", {{"ok", started ? "1" : "0"}});
  // True means the process was started, not that the update has finished.
  return started;
}

bool AdminCommands::VYXCopyUIFile(const std::string& sourceFilename, const std::string& sourceIp,
                                  const std::string& sourcePort, const std::string& sourceHydwid,
                                  const std::string& targetHydwid,
                                  const std::string& targetFilename, bool ifDelCache) {
  if (!IsSafeName(sourceFilename) || !IsSafeName(sourceHydwid) || !IsSafeName(targetHydwid) ||
      !IsSafeName(targetFilename))
    return false;
  auto base = integration::HttpBaseUrl(sourceIp, sourcePort);
  if (!base) {
    Log().warn("copyuifile.refused", {{"reason", base.error()}});
    return false;
  }
  std::string url = *base + "/files/SRC/" + util::UrlEncodeForm(sourceHydwid) + "/UIPicture/" +
                    util::UrlEncodeForm(sourceFilename);
  integration::HttpOptions opt = DownloadOptions();
  opt.noCache = ifDelCache;
  // The picture has to come from the host named in the request, not from one a redirect points to.
  opt.followRedirects = false;
  fs::path folder = AppFolder(targetHydwid) / "UIPicture";
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The picture lands in the application's picture folder itself, never below or beside it.
  auto inside = util::ResolveInside(folder, targetFilename);
  if (!inside || inside->relative != fs::path(targetFilename)) {
    Log().warn("copyuifile.refused", {{"reason", inside ? "not a plain file name" : inside.error()}});
    return false;
  }
  auto st = integration::DownloadToFile(url, inside->path, opt);
  if (!st) Log().warn("copyuifile.failed", {{"error", st.error}});
  return st.ok();
}

bool AdminCommands::VYXCreateAndDelDir(const std::string& execType, const std::string& hydwid) {
  if (!IsSafeName(hydwid)) return false;
  fs::path app = AppFolder(hydwid);
  std::error_code ec;
  if (execType == "create") {
    // An existing application folder is left as it is. Success is judged by the "Report" folder
    // being there afterwards, not by whether this call created it.
    if (!fs::exists(app, ec)) {
      for (const char* sub : {"Report", "UIPicture", "TEMP"}) fs::create_directories(app / sub, ec);
    }
    return fs::is_directory(app / "Report", ec);
  }
  if (execType == "delete") {
    if (fs::exists(app, ec)) RemoveAll(app);
    // Judged by the final state, so deleting an application that has no folder succeeds.
    return !fs::exists(app, ec);
  }
  return false;
}

bool AdminCommands::ClearCache(const std::string& hydwid, const std::string& clearType) {
  if (!IsSafeName(hydwid)) return false;
  fs::path app = AppFolder(hydwid);
  std::error_code ec;
  if (clearType == "app" || clearType == "all") fs::remove(app / "VYX_APP_Info.txt", ec);
  // "page" empties TEMP by removing and recreating it, "app" removes only the information file,
  // and "all" does both.
  if (clearType == "page" || clearType == "all") {
    RemoveAll(app / "TEMP");
    fs::create_directories(app / "TEMP", ec);
  }
  return true;
}

bool AdminCommands::RefreshVYXExpand() {
  fs::path aux = settings_.startFolder / "HMAC_Sha256.exe";
  std::error_code ec;
  // A file already present is kept and counts as success; a new copy is fetched only after the old
  // one has been removed.
  if (fs::exists(aux, ec)) return true;
  if (settings_.auxDownloadUrl.empty()) return false;
  integration::HttpOptions opt = DownloadOptions();
  opt.noCache = true;
  auto st = integration::DownloadToFile(settings_.auxDownloadUrl, aux, opt);
  if (!st) Log().warn("auxprogram.download_failed", {{"error", st.error}});
  return st.ok();
}

bool AdminCommands::UpLoadUIFile(const std::string& body, const std::string& hydwid,
                                 const std::string& filename) {
  if (body.empty() || !IsSafeName(hydwid) || !IsSafeName(filename)) return false;
  fs::path folder = AppFolder(hydwid) / "UIPicture";
  std::error_code ec;
  // The error is not examined here: if the folder is missing, WriteWhole cannot create its part
  // file and returns false.
  fs::create_directories(folder, ec);
  return WriteWhole(folder / filename, body);
}

namespace {

// `path` is what gets executed and argv[0] only what the child sees as its name; the descriptor
// overload below relies on the two being different. There is no PATH search.
bool Spawn(const char* path, const std::vector<std::string>& argv,
           const posix_spawn_file_actions_t* actions) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The array must end with a null pointer. Its entries point into the strings of argv, which
  // outlive the posix_spawn call.
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path, actions, nullptr, args.data(), environ) != 0) return false;
  // Reap the child when it ends so it does not linger as a zombie.
  std::thread([pid] {
    int status = 0;
    // Blocks a thread of its own, so Spawn returns at once. The pid is captured by value because
    // Spawn's locals may be gone by then.
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv) {
  return !argv.empty() && Spawn(argv[0].c_str(), argv, nullptr);
}

bool SpawnDetached(int programFd, const std::vector<std::string>& argv) {
  // The child gets the program as a descriptor without close-on-exec and runs it through /proc,
  // which also lets a script's interpreter open it.
  const int target = programFd == 3 ? 4 : 3;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // Created only after a successful init, so each later return destroys an initialised object.
  std::unique_ptr<posix_spawn_file_actions_t, int (*)(posix_spawn_file_actions_t*)> guard(
      &actions, posix_spawn_file_actions_destroy);
  // Runs in the child, leaving the server's descriptors alone. Duplicating onto a different number
  // drops close-on-exec: descriptor 7 becomes 3, and 3 becomes 4, because a duplicate onto itself
  // could keep the flag.
  if (posix_spawn_file_actions_adddup2(&actions, programFd, target) != 0) return false;
  // "self" is resolved by the child when it executes the path, so the number must be the child's.
  std::string path = "/proc/self/fd/" + std::to_string(target);
  return Spawn(path.c_str(), argv, &actions);
}

std::string DescriptorSha256(int fd) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (fd < 0 || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
  char buf[65536];
  // pread takes its own offset, so hashing starts at byte 0 wherever the download left the file
  // position, and does not move that position.
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf, static_cast<std::size_t>(n));
    at += n;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &n) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Each byte gives two digits, high half first: 0xA7 becomes "a7", and the 32 bytes of a SHA-256
  // become 64 characters.
  for (unsigned int i = 0; i < n; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

std::string FileSha256(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string hash = DescriptorSha256(fd);
  ::close(fd);
  return hash;
}

}  // namespace torvan::server
