#pragma once
// The application's information as the directory answers it, the per-application cache file
// that saves the directory request on later starts, and the URL parameters of a session.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "util/text_list.h"

namespace torvan::server {

// Fields of a "<p>"-separated get_app_all_info reply.
struct AppInfo {
  std::string status;        // 1: "VYX_OK" when the application is known
  std::string dbHost;        // 3
  std::string dbPort;        // 4
  std::string dataServerIp;  // 5
  std::string dataServerPort;  // 6
  std::string dbPassword;    // 9
  std::string dbType;        // 10
  int vyxMode = 2;           // 11, 2 when not an integer
  bool ok() const { return status == "VYX_OK"; }
};
AppInfo ParseAppInfo(std::string_view reply);

// The cache file holds the cache list ("UseCatcheData", "VYX_APP_Info") enciphered with DES under
// the pass phrase and written as Base64.
// Reads and deciphers the file; a missing, empty or undecodable file gives an empty list.
util::TextList LoadAppInfoCache(const std::filesystem::path& file, const std::string& passPhrase);
// Writes the list enciphered (or as plain lines, which a later start does not accept); false when
// the file cannot be written.
bool SaveAppInfoCache(const util::TextList& list, const std::filesystem::path& file,
                      const std::string& passPhrase, bool encipher = true);

// The URL parameters of the first request, stored as the start-up needs them.
struct StartParameters {
  std::string hydwid;    // empty: no application named and no default
  std::string pageName;  // start page, "MainPage" when none is given
  std::string getValue1, getValue2;
  util::TextList shareValueData;  // every other parameter, values converted when Code=ZUV
};
StartParameters ReadStartParameters(const std::vector<std::pair<std::string, std::string>>& query,
                                    const std::string& defaultHydwid);

}  // namespace torvan::server
