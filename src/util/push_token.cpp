/*
 * Makes and checks login tokens that carry their own expiry; no state is kept between the two
 * calls. Both go through one signing helper, which must be fed the same bytes on either side. A
 * malformed or expired token is refused before a signature is computed.
 */
#include "util/push_token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "util/codec.h"
#include "util/text.h"

namespace torvan::util {
namespace {

std::string Signature(std::string_view secret, std::string_view name, std::string_view expiry) {
  std::string data(name);
  data.append("\n").append(expiry);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &len);
  return BytesToHex(std::string_view(reinterpret_cast<const char*>(mac), len));
}

}  // namespace

std::string PushLoginToken(std::string_view secret, std::string_view name, std::int64_t expiresAt) {
  std::string expiry = std::to_string(expiresAt);
  return expiry + "." + Signature(secret, name, expiry);
}

bool CheckPushLoginToken(std::string_view secret, std::string_view name, std::string_view token,
                         std::int64_t now) {
  auto dot = token.find('.');
  if (secret.empty() || dot == std::string_view::npos || token.size() > 128) return false;
  // The expiry is signed as the text received, not as the parsed number, so "$64" cannot stand in
  // for a signed "100".
  std::string_view expiry = token.substr(0, dot);
  auto at = TryStrToInt(expiry);
  if (!at || *at <= now) return false;
  std::string want = Signature(secret, name, expiry);
  std::string_view got = token.substr(dot + 1);
  // Sizes must match first, because CRYPTO_memcmp reads want.size() bytes from both.
  return got.size() == want.size() && CRYPTO_memcmp(got.data(), want.data(), want.size()) == 0;
}

}  // namespace torvan::util
