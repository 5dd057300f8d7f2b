#include "server/admin_commands.h"

#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <thread>

#include "integration/http_client.h"
#include "util/codec.h"
#include "util/log.h"
#include "util/text.h"

extern char** environ;

namespace torvan::server {
namespace fs = std::filesystem;

namespace {

const util::Logger& Log() {
  static const util::Logger log("server");
  return log;
}

const char* Reply(bool ok) { return ok ? "VYX_OK" : "VYX_ERROR"; }

bool RemoveAll(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
  return !ec;
}

}  // namespace

AdminCommands::AdminCommands(const ServerSettings& settings)
    : startProgram(SpawnDetached), settings_(settings) {}

fs::path AdminCommands::AppFolder(const std::string& hydwid) const {
  return settings_.filesFolder() / "SRC" / hydwid;
}

bool AdminCommands::Allowed(const std::string& address) const {
  if (settings_.adminAllowFrom.empty()) return true;
  for (const auto& a : settings_.adminAllowFrom)
    if (a == address) return true;
  return false;
}

std::optional<std::string> AdminCommands::Handle(const AdminRequest& rq) {
  static const char* const kPaths[] = {"/Version",       "/VYXServerUpdate", "/VYXCopyUIFile",
                                       "/VYXCreateDir",  "/ClearCache",      "/RefreshVYXExpand",
                                       "/UpLoadUIFile"};
  bool known = false;
  for (const char* p : kPaths) known = known || rq.path == p;
  if (!known) return std::nullopt;

  const auto& p = rq.params;
  // Parameters are logged by name only: their values may carry file contents or addresses.
  Log().info("admin.command", {{"path", rq.path}, {"from", rq.remoteAddress}});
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
  if (rq.path == "/VYXCopyUIFile")
    return std::string(Reply(VYXCopyUIFile(util::HexToText(p.value("Source_Filename")),
                                           p.value("Source_IP"), p.value("Source_Port"),
                                           p.value("Source_HYDWID"), p.value("Target_HYDWID"),
                                           util::HexToText(p.value("Target_Filename")),
                                           p.value("IfDelCache") == "true")));
  if (rq.path == "/VYXCreateDir")
    return std::string(Reply(VYXCreateAndDelDir(p.value("ExecType"), p.value("HYDWID"))));
  if (rq.path == "/ClearCache")
    return std::string(Reply(ClearCache(p.value("HYDWID"), p.value("ClearType"))));
  if (rq.path == "/RefreshVYXExpand") return std::string(Reply(RefreshVYXExpand()));
  return std::string(Reply(UpLoadUIFile(rq.body, p.value("HYDWID"), p.value("Filename"))));
}

bool AdminCommands::VYXServerUpdate(const std::string& hostname, const std::string& hostport) {
  if (settings_.updateSha256.empty()) {
    Log().warn("update.refused", {{"reason", "no UpdateSha256 configured"}});
    return false;
  }
  std::string base = "http://" + hostname + ":" + hostport;
  fs::path program = settings_.startFolder / "Update.exe";
  integration::HttpOptions opt;
  opt.noCache = true;
  if (auto st = integration::DownloadToFile(base + "/VYX_Client/Update.exe", program, opt); !st) {
    Log().warn("update.download_failed", {{"error", st.error}});
    return false;
  }
  // The downloaded program runs only when it is exactly the one the operator approved.
  if (!util::SameText(FileSha256(program), settings_.updateSha256)) {
    Log().warn("update.refused", {{"reason", "SHA-256 differs from UpdateSha256"}});
    std::error_code ec;
    fs::remove(program, ec);
    return false;
  }
  std::error_code ec;
  fs::permissions(program, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add,
                  ec);
  std::vector<std::string> argv = {program.string(), programName, "D_" + programName,
                                   base + "/VYX_Server/TORVAN_DudiviRevu_Mobile.exe",
                                   "D_" + programName};
  bool started = startProgram && startProgram(argv);
  Log().info("update.started", {{"ok", started ? "1" : "0"}});
  return started;
}

bool AdminCommands::VYXCopyUIFile(const std::string& sourceFilename, const std::string& sourceIp,
                                  const std::string& sourcePort, const std::string& sourceHydwid,
                                  const std::string& targetHydwid,
                                  const std::string& targetFilename, bool ifDelCache) {
  if (!IsSafeName(sourceFilename) || !IsSafeName(sourceHydwid) || !IsSafeName(targetHydwid) ||
      !IsSafeName(targetFilename))
    return false;
  std::string url = "http://" + sourceIp + ":" + sourcePort + "/files/SRC/" + sourceHydwid +
                    "/UIPicture/" + util::UrlEncodeForm(sourceFilename);
  integration::HttpOptions opt;
  opt.noCache = ifDelCache;
  fs::path folder = AppFolder(targetHydwid) / "UIPicture";
  std::error_code ec;
  fs::create_directories(folder, ec);
  auto st = integration::DownloadToFile(url, folder / targetFilename, opt);
  if (!st) Log().warn("copyuifile.failed", {{"error", st.error}});
  return st.ok();
}

bool AdminCommands::VYXCreateAndDelDir(const std::string& execType, const std::string& hydwid) {
  if (!IsSafeName(hydwid)) return false;
  fs::path app = AppFolder(hydwid);
  std::error_code ec;
  if (execType == "create") {
    if (!fs::exists(app, ec)) {
      for (const char* sub : {"Report", "UIPicture", "TEMP"}) fs::create_directories(app / sub, ec);
    }
    return fs::is_directory(app / "Report", ec);
  }
  if (execType == "delete") {
    if (fs::exists(app, ec)) RemoveAll(app);
    return !fs::exists(app, ec);
  }
  return false;
}

bool AdminCommands::ClearCache(const std::string& hydwid, const std::string& clearType) {
  if (!IsSafeName(hydwid)) return false;
  fs::path app = AppFolder(hydwid);
  std::error_code ec;
  if (clearType == "app" || clearType == "all") fs::remove(app / "VYX_APP_Info.txt", ec);
  if (clearType == "page" || clearType == "all") {
    RemoveAll(app / "TEMP");
    fs::create_directories(app / "TEMP", ec);
  }
  return true;
}

bool AdminCommands::RefreshVYXExpand() {
  fs::path aux = settings_.startFolder / "HMAC_Sha256.exe";
  std::error_code ec;
  if (fs::exists(aux, ec)) return true;
  if (settings_.auxDownloadUrl.empty()) return false;
  integration::HttpOptions opt;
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
  fs::create_directories(folder, ec);
  fs::path target = folder / filename;
  fs::path part = target;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    if (!out) {
      fs::remove(part, ec);
      return false;
    }
  }
  fs::rename(part, target, ec);
  return !ec;
}

bool SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // Reap the child when it ends so it does not linger as a zombie.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

std::string FileSha256(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf, static_cast<std::size_t>(in.gcount()));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &n) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

}  // namespace torvan::server
