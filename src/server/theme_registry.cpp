/*
 * Guards one list of application themes with a mutex, so that sessions on different threads can
 * set and read it.
 */
#include "server/theme_registry.h"

namespace torvan::server {

void ThemeRegistry::InsertTheme(const std::string& hydwid, const std::string& theme) {
  std::lock_guard lock(mutex_);
  userSessionList_.setValue(hydwid, theme);
}

std::string ThemeRegistry::ReturnTheme(const std::string& hydwid) const {
  std::lock_guard lock(mutex_);
  return userSessionList_.value(hydwid);
}

}  // namespace torvan::server
