#pragma once
// Administrative HTTP commands sent by the builder's tools to a running server: version, folders
// of an application, caches, interface pictures, the auxiliary and the update program.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integration/http_client.h"
#include "server/server_settings.h"
#include "util/text_list.h"

namespace torvan::server {

struct AdminRequest {
  std::string path;        // document path, e.g. "/Version"
  util::TextList params;   // query or form parameters as name=value lines, decoded
  std::string body;        // request body (the file of "/UpLoadUIFile")
  std::string remoteAddress;
  std::string authorization;  // "Bearer " + the target application's password ("/VYXCopyUIFile")
};

// True exactly for the document paths of the administrative commands.
bool IsCommandPath(std::string_view path);

class AdminCommands {
 public:
  explicit AdminCommands(const ServerSettings& settings);

  // The reply text when the path names an administrative command; nullopt leaves the request to
  // the web UI layer.
  std::optional<std::string> Handle(const AdminRequest& request);

  bool VYXServerUpdate(const std::string& hostname, const std::string& hostport);
  bool VYXCopyUIFile(const std::string& sourceFilename, const std::string& sourceIp,
                     const std::string& sourcePort, const std::string& sourceHydwid,
                     const std::string& targetHydwid, const std::string& targetFilename,
                     bool ifDelCache);
  bool VYXCreateAndDelDir(const std::string& execType, const std::string& hydwid);
  bool ClearCache(const std::string& hydwid, const std::string& clearType);
  bool RefreshVYXExpand();
  bool UpLoadUIFile(const std::string& body, const std::string& hydwid, const std::string& filename);

  std::filesystem::path AppFolder(const std::string& hydwid) const;

  // Starts the program open as `programFd` with an argument vector (never through a shell);
  // replaceable in tests.
  std::function<bool(int programFd, const std::vector<std::string>& argv)> startProgram;
  // True when `password` is the database password the directory keeps for the application: what
  // a copying runtime proves before it may write pictures into it. Asks the directory service;
  // replaceable in tests.
  std::function<bool(const std::string& hydwid, const std::string& password)> checkAppPassword;
  // The server's own program file name, passed to the update program.
  std::string programName = "torvan-runtime";

 private:
  bool Allowed(const std::string& address) const;
  bool DirectoryKnowsPassword(const std::string& hydwid, const std::string& password) const;
  integration::HttpOptions DownloadOptions() const;

  const ServerSettings& settings_;
  // Held while an update downloads, checks and starts its program.
  std::mutex updateMutex_;
};

// Starts argv[0] with the given arguments, detached; true when the program was started.
bool SpawnDetached(const std::vector<std::string>& argv);
// Starts the program open as `programFd` (argv[0] is only its name), detached.
bool SpawnDetached(int programFd, const std::vector<std::string>& argv);
// Lower-case hex SHA-256 of a file's bytes, or empty when it cannot be read.
std::string FileSha256(const std::filesystem::path& file);
// The same of the bytes behind a descriptor, read from its start.
std::string DescriptorSha256(int fd);
// True for a loopback client address: 127.0.0.0/8, ::1 and IPv4-mapped ::ffff:127.x.x.x.
bool IsLoopbackAddress(std::string_view address);

}  // namespace torvan::server
