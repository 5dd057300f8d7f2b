#pragma once
// The directory's registration password: kept only as a salted PBKDF2 hash, so neither the key
// file nor a log line ever holds the password itself.

#include <string>
#include <string_view>

namespace torvan::directory {

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" of `password`, with a fresh random salt.
std::string HashRegisterKey(std::string_view password);

// True when `stored` is a hash in the form above.
bool IsRegisterKeyHash(std::string_view stored);

// True when `password` is the one `stored` was made from; the comparison takes the same time
// however much of a guess is right.
bool CheckRegisterKey(std::string_view stored, std::string_view password);

}  // namespace torvan::directory
