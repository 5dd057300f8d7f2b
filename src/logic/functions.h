#pragma once
// The function commands of scripts: random values, string operations, date arithmetic, text
// encodings and digests, and encryption. Each command computes one text and writes it into a
// target (a control or a share value). The pure functions behind them are declared here too.
//
// Positions and lengths of the string functions count UTF-16 code units.

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace torvan::logic {

class CommandTable;
class Run;

// Process-wide settings of the function commands (Config.ini key HmacPort); set once at start.
struct FunctionSettings {
  int hmacPort = 19999;           // the local HMAC service on 127.0.0.1
  int hmacTimeoutMs = 15000;      // connect + request + reply
};
void SetFunctionSettings(const FunctionSettings& settings);
FunctionSettings GetFunctionSettings();

inline constexpr std::string_view kTargetMissingMessage = "没有找到数据存放控件";
inline constexpr std::string_view kSplitPositionMessage = "提取数据的位置错误:位置";
// Longest random text GetRadomNum makes; longer requests are refused.
inline constexpr int kMaxRandomLength = 1 << 20;

// ---------------------------------------------------------------------------------------------
// GetRadomNum

// kind "0": range <= 0 -> length digits, else one number 0 .. range-1; "1" braced GUID; "2" GUID
// as 32 hex digits; "3" seconds since 1970 (local wall clock); "4" / "5" / "6" / "7" length
// letters a-z / A-Z / a-zA-Z / 0-9a-zA-Z; other kinds empty text. Throws std::length_error when
// length is above kMaxRandomLength.
std::string RandomValue(int length, int range, std::string_view kind, std::mt19937_64& rng);
std::string RandomValue(int length, int range, std::string_view kind);

// ---------------------------------------------------------------------------------------------
// StringFunction (positions from 1, in UTF-16 code units)

// Copy(text, from, count): from below 1 reads as 1; past the end gives what there is.
std::string Utf16Copy(std::string_view text, std::int64_t from, std::int64_t count);
// Delete(text, from, count): nothing is deleted when from is outside the text or count <= 0.
std::string Utf16Delete(std::string_view text, std::int64_t from, std::int64_t count);
// Position of the first occurrence of needle (case-sensitive), 0 when absent or needle is empty.
std::int64_t Utf16Pos(std::string_view needle, std::string_view text);
// The k-th entry of finds (cut at ",") replaced by the k-th entry of replacements, in order,
// while the entry is non-empty; every occurrence when all is set, else the first.
std::string ReplaceList(std::string_view text, std::string_view finds,
                        std::string_view replacements, bool all);
// The result of the modes other than "1" (split); nullopt for modes that write nothing.
std::optional<std::string> StringFunctionValue(std::string_view mode, std::string_view text,
                                               std::string_view a, std::string_view b,
                                               std::string_view c);

// ---------------------------------------------------------------------------------------------
// DateFunction

// The result of a mode ("" for unknown modes). Dates are read and written in the server's
// short date format; a date that does not parse throws util::DateTimeError.
std::string DateFunctionValue(std::string_view mode, std::string_view date, std::string_view value);

// ---------------------------------------------------------------------------------------------
// UseZUVBM

// Encodes ("0") or decodes ("1") with a coding: "VXY" / "" hex of UTF-16, "URL_Upper",
// "URL_Lower", "MD5", "MD5_Base64", "Base64", "UTF8"; other codings give empty text.
// Throws util::CodecError on an invalid percent escape.
std::string ZuvCode(std::string_view direction, std::string_view text, std::string_view coding);

// ---------------------------------------------------------------------------------------------
// JiaMiJieMi

struct CipherRequest {
  std::string text;
  std::string key;          // empty: the built-in default key (setting CipherDefaultKey)
  std::string direction;    // "0" encrypt, "1" decrypt
  std::string algorithm;    // "0" scrambler, "1" HMAC-SHA1, "2" HMAC-SHA256, "3" DES-CBC
  std::string outputForm;   // default "Hex"
  std::string inputForm;    // default "Base64"
  std::string keyForm;
};

// Sends the query (without "?") to the HMAC service and returns the reply text.
using HmacFetcher = std::function<std::string(const std::string& query)>;

// The HMAC service's query for algorithm "1" or "2" (text and key percent-encoded).
std::string HmacQuery(const CipherRequest& request);
// The cipher result; the HMAC algorithms go through fetch. Throws util::CodecError for unusable
// DES keys and whatever fetch throws.
std::string CipherValue(CipherRequest request, const HmacFetcher& fetch);

// HTTP GET of "/?" + query on 127.0.0.1:port; the reply body as text. Throws std::runtime_error
// when the service cannot be reached, times out or answers with an error status.
std::string HttpGetLoopback(int port, std::string_view query, int timeoutMs);

// ---------------------------------------------------------------------------------------------
// Command handlers (documented at their definitions)

void Cmd_GetRadomNum(Run& run, std::string_view text);
void Cmd_StringFunction(Run& run, std::string_view text);
void Cmd_DateFunction(Run& run, std::string_view text);
void Cmd_UseZUVBM(Run& run, std::string_view text);
void Cmd_JiaMiJieMi(Run& run, std::string_view text);

// Binds GetRadomNum, StringFunction, JiaMiJieMi, DateFunction and UseZUVBM.
void BindFunctionCommands(CommandTable& table);

}  // namespace torvan::logic
