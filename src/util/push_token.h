#pragma once
// Login tokens of the push channel. The runtime, which knows the name a page may log in under,
// signs it with a secret it shares with the push server; the server accepts a login only for the
// name its token was made for, so a browser cannot log in (and read messages) under another name.
// Token: expiry (seconds since 1970, decimal) + "." + hex HMAC-SHA256(secret, name "\n" expiry).

#include <cstdint>
#include <string>
#include <string_view>

namespace torvan::util {

std::string PushLoginToken(std::string_view secret, std::string_view name, std::int64_t expiresAt);
// True when `token` was made with `secret` for `name` and expires after `now`.
bool CheckPushLoginToken(std::string_view secret, std::string_view name, std::string_view token,
                         std::int64_t now);

}  // namespace torvan::util
