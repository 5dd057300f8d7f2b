#pragma once
// The directory's table of applications: an INI-style text file, one section per application,
// editable by hand; and the pure request handler that answers "/HYDWID?Function=..." from it.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "util/text_list.h"

namespace torvan::directory {

class AppTable {
 public:
  explicit AppTable(std::filesystem::path file) : file_(std::move(file)) {}

  // The name=value lines of the application's section (name compared without letter case), read
  // fresh from the file so that hand edits count at once.
  std::optional<util::TextList> find(std::string_view app) const;
  // Appends a new section; false with a reason when the application exists or the file cannot be
  // written.
  bool add(std::string_view app, const util::TextList& values, std::string& error);

  const std::filesystem::path& file() const { return file_; }

  // The hash (register_key.h) of the password that registering an application needs; empty
  // leaves registering open to every caller.
  void setRegisterKeyHash(std::string hash) { registerKeyHash_ = std::move(hash); }
  const std::string& registerKeyHash() const { return registerKeyHash_; }

 private:
  std::filesystem::path file_;
  std::string registerKeyHash_;
  mutable std::mutex mutex_;

  std::optional<util::TextList> findLocked(std::string_view app) const;
};

// The reply body for a request target such as "/HYDWID?Function=get_app_all_info&HYDWID=demo&...".
// Returns nothing for a path other than /HYDWID.
std::optional<std::string> HandleRequest(AppTable& table, std::string_view target);

bool ValidAppId(std::string_view id);

}  // namespace torvan::directory
