#pragma once
// The database connection string every remote call carries, GUID texts and random texts.

#include <string>
#include <string_view>

namespace torvan::util {

std::string BuildConnectString(std::string_view password, std::string_view user,
                               std::string_view database, std::string_view server,
                               std::string_view port, std::string_view databaseType);

// A new random GUID "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; without braces: 32 hex digits.
std::string NewGuidText(bool keepBraces);

// Fills `out` with cryptographically strong random bytes.
void RandomBytes(void* out, std::size_t n);
// `n` cryptographically strong random ASCII letters and digits.
std::string RandomAlnumText(std::size_t n);

}  // namespace torvan::util
