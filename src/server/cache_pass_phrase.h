#pragma once
// The pass phrase of the application-information caches. The cache files lie in the public files
// folder, so a pass phrase everybody knows would publish the database passwords they hold: when
// none is configured, each server generates its own at first start and keeps it beside Config.ini.

#include <filesystem>
#include <string>

#include "util/result.h"

namespace torvan::server {

inline constexpr const char* kCachePassPhraseFile = "CachePassPhrase.key";
inline constexpr std::size_t kCachePassPhraseLength = 15;

// The pass phrase kept in `keyFile`; when the file does not exist (or holds nothing) it is created
// with 15 random letters and digits, readable by the server's user only.
util::Result<std::string> LoadOrCreateCachePassPhrase(const std::filesystem::path& keyFile);

}  // namespace torvan::server
