/*
 * Makes and checks the hash of the registration password. HashRegisterKey derives it with PBKDF2
 * over a random salt and writes scheme, iteration count, salt and hash into one line separated by
 * '$'. CheckRegisterKey parses such a line, repeats the derivation with the stored salt and count,
 * and compares the results.
 */
#include "directory/register_key.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

#include "util/items.h"
#include "util/text.h"

namespace torvan::directory {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
// Written into each new hash, so changing it does not invalidate the stored ones.
constexpr int kIterations = 100000;
constexpr std::size_t kSaltBytes = 16, kHashBytes = 32;

std::string Hex(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Accepts lower-case digits only, as Hex writes them: "a7" gives 10 * 16 + 7 = 167. On false, out
// may be partly filled.
bool Unhex(std::string_view hex, std::vector<unsigned char>& out) {
  if (hex.empty() || hex.size() % 2) return false;
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

std::vector<unsigned char> Derive(std::string_view password, const std::vector<unsigned char>& salt,
                                  int iterations, std::size_t bytes) {
  std::vector<unsigned char> out(bytes);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(bytes), out.data()) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return out;
}

struct Parsed {
  int iterations = 0;
  std::vector<unsigned char> salt, hash;
};

bool Parse(std::string_view stored, Parsed& p) {
  auto parts = util::GetItems(stored, "$");
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  auto n = util::TryStrToInt(parts[1]);
  // Bounds the work of each check, which repeats the derivation with this stored count.
  if (!n || *n < 1000 || *n > 10000000) return false;
  p.iterations = *n;
  return Unhex(parts[2], p.salt) && Unhex(parts[3], p.hash) && p.hash.size() >= 16;
}

}  // namespace

std::string HashRegisterKey(std::string_view password) {
  std::vector<unsigned char> salt(kSaltBytes);
  // Without random bytes no hash is made, because the zero-filled salt would be the same for every
  // password.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    throw std::runtime_error("no random bytes for the salt");
  auto hash = Derive(password, salt, kIterations, kHashBytes);
  return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + Hex(salt.data(), salt.size()) +
         "$" + Hex(hash.data(), hash.size());
}

bool IsRegisterKeyHash(std::string_view stored) {
  Parsed p;
  return Parse(stored, p);
}

bool CheckRegisterKey(std::string_view stored, std::string_view password) {
  Parsed p;
  if (!Parse(stored, p)) return false;
  // Deriving as many bytes as are stored gives both sides the same length, which CRYPTO_memcmp
  // needs.
  auto derived = Derive(password, p.salt, p.iterations, p.hash.size());
  return CRYPTO_memcmp(derived.data(), p.hash.data(), p.hash.size()) == 0;
}

}  // namespace torvan::directory
