/*
 * Builds the connection string for two database types and produces random bytes, letters and
 * digits, and GUID texts. The database type is compared exactly, including case. Both random texts
 * draw on RandomBytes, so a failing random source reaches their callers as an exception.
 */
#include "util/connect_string.h"

#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>

namespace torvan::util {

std::string BuildConnectString(std::string_view password, std::string_view user,
                               std::string_view database, std::string_view server,
                               std::string_view port, std::string_view databaseType) {
  std::string s;
  if (databaseType == "MSSQL") {
    s = "Provider=SQLOLEDB.1;Password=";
    s += password;
    s += ";Persist Security Info=True;User ID=";
    s += user;
    s += ";Initial Catalog=";
    s += database;
    s += ";Data Source=";
    s += server;
    s += ",";
    // SQL Server takes the port after a comma in the data source; an empty port means 1433.
    s += port.empty() ? std::string_view("1433") : port;
  } else if (databaseType == "ACCESS") {
    // Here the database argument is the data source; user, server and port are not used.
    s = "Provider=Microsoft.Jet.OLEDB.4.0;Password=";
    s += password;
    s += ";Data Source=";
    s += database;
    s += ";Persist Security Info=True";
  } else {
    // An unknown type does not throw: the caller gets this message in place of a connection
    // string.
    s = "DataBase ConnectString Error, DataBaseType : ";
    s += databaseType;
  }
  return s;
}

void RandomBytes(void* out, std::size_t n) {
  // RAND_bytes returns 1 only on success; throwing keeps callers from using a buffer that was not
  // filled.
  if (RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(n)) != 1)
    throw std::runtime_error("the system's random number source failed");
}

std::string RandomAlnumText(std::size_t n) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kSize = sizeof kAlphabet - 1;
  // Bytes at or above the largest multiple of the alphabet size are dropped, so every character
  // is equally likely.
  constexpr unsigned kLimit = 256 / kSize * kSize;
  // With 62 characters the limit is 4 * 62 = 248, so bytes 248 to 255 are dropped and each
  // character has four byte values.
  std::string out;
  out.reserve(n);
  unsigned char buf[64];
  while (out.size() < n) {
    RandomBytes(buf, sizeof buf);
    for (unsigned char b : buf)
      if (b < kLimit && out.size() < n) out += kAlphabet[b % kSize];
  }
  return out;
}

std::string NewGuidText(bool keepBraces) {
  unsigned char b[16];
  RandomBytes(b, sizeof b);
  // Byte AB becomes 4B here, and in the next line FF becomes BF, so the 13th hex digit is 4 and
  // the 17th is 8, 9, A or B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // The longest form takes 38 characters and the closing zero.
  char buf[40];
  if (keepBraces) {
    std::snprintf(buf, sizeof buf,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
  } else {
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                  b[13], b[14], b[15]);
  }
  return buf;
}

}  // namespace torvan::util
