#pragma once
// Server-wide registry of application themes: later sessions of an application start with the
// theme its frame named. Shared by every session; each call is serialised.

#include <mutex>
#include <string>

#include "util/text_list.h"

namespace torvan::server {

class ThemeRegistry {
 public:
  // An empty theme removes the application's line.
  void InsertTheme(const std::string& hydwid, const std::string& theme);
  std::string ReturnTheme(const std::string& hydwid) const;

 private:
  mutable std::mutex mutex_;
  util::TextList userSessionList_;
};

}  // namespace torvan::server
