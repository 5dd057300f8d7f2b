/*
 * Turns raw text from HTTP requests into usable values and builds header values for replies. The
 * functions keep no shared state and need no call order. ParseQuery and SafeJoin both rest on
 * PercentDecode, differing in how "+" is read, while ParseMultipart relies on HeaderParam for the
 * boundary and for the names in a part's headers. Malformed input raises no error of its own:
 * escapes stay as text, and a bad path or body gives an empty result.
 */
#include "webui/http_util.h"

#include <ctime>
#include <utility>

#include "util/paths.h"
#include "util/text.h"

namespace torvan::webui {

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Value of a parameter in a header like `form-data; name="file"; filename="a.txt"`.
std::string HeaderParam(std::string_view header, std::string_view param) {
  std::size_t pos = 0;
  while ((pos = util::FindText(header, param, pos)) != std::string_view::npos) {
    // A match counts when it starts the header or follows a blank or ";", and "=" comes right
    // after it. Looking for "name" in `filename="a.txt"; name="f"` therefore skips the hit inside
    // "filename" and returns "f".
    const bool startOk = pos == 0 || header[pos - 1] == ' ' || header[pos - 1] == ';';
    std::size_t p = pos + param.size();
    if (!startOk || p >= header.size() || header[p] != '=') {
      pos = p;
      continue;
    }
    ++p;
    if (p < header.size() && header[p] == '"') {
      std::string out;
      for (++p; p < header.size() && header[p] != '"'; ++p) {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value. The loop also stops at the end of the header, which accepts a missing closing
        // quote.
        if (header[p] == '\\' && p + 1 < header.size()) ++p;
        out += header[p];
      }
      return out;
    }
    auto end = header.find(';', p);
    return util::Trim(header.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p));
  }
  return {};
}
}  // namespace

std::string PercentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Both digits must lie inside the text. "%41" becomes "A", while "%4" and "%zz" fall through
    // and are copied character by character.
    if (c == '%' && i + 2 < s.size()) {
      const int h = HexValue(s[i + 1]), l = HexValue(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += (c == '+' && plusIsSpace) ? ' ' : c;
  }
  return out;
}

// Splits at "&" and the first "=" before decoding, so escaped separators remain data: "a=1%262"
// gives the line "a=1&2", not two parameters. Repeated names keep their own lines, and empty parts
// as in "a=1&&b=2" are dropped.
util::TextList ParseQuery(std::string_view query) {
  util::TextList out;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (part.empty()) continue;
    auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      out.add(PercentDecode(part) + "=");
    } else {
      out.add(PercentDecode(part.substr(0, eq)) + "=" + PercentDecode(part.substr(eq + 1)));
    }
  }
  return out;
}

std::optional<util::InsidePath> SafeJoin(const std::filesystem::path& root,
                                         std::string_view urlPath) {
  // Decoding comes before the checks so that they see the name that will be opened: "%2e%2e" is
  // judged as "..". "+" stays a plus sign, since in a path it is an ordinary character.
  const std::string decoded = PercentDecode(urlPath, false);
  // Addresses separate folders with "/" only; a backslash is never part of a served name.
  if (decoded.find('\\') != std::string::npos) return std::nullopt;
  auto inside = util::ResolveInside(root, decoded);
  if (!inside) return std::nullopt;
  return std::move(*inside);
}

bool IsScriptableDocument(std::string_view mimeType) {
  static constexpr std::string_view kTypes[] = {"text/html", "application/xhtml+xml", "image/svg+xml",
                                                "application/xml", "text/xml"};
  // Parameters and letter case are removed before the comparison: "Text/HTML; charset=utf-8" is
  // compared as "text/html". Without a ";", find returns npos and substr keeps the whole text.
  const std::string type = util::LowerCase(util::Trim(mimeType.substr(0, mimeType.find(';'))));
  for (auto t : kTypes)
    if (type == t) return true;
  return false;
}

std::string HttpDate(std::chrono::system_clock::time_point t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

// Builds both forms byte by byte. A two-byte "é" becomes "__" in the plain name and "%C3%A9" in
// the encoded one. Quotes, backslashes and control characters turn into "_" in the plain form, so
// the name can neither close its quotes nor break the header line.
std::string AttachmentDisposition(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string ascii, encoded;
  for (unsigned char c : name) {
    ascii += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        c == '.' || c == '-' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

std::vector<MultipartPart> ParseMultipart(std::string_view body, std::string_view contentType) {
  std::vector<MultipartPart> parts;
  const std::string boundary = HeaderParam(contentType, "boundary");
  if (boundary.empty()) return parts;
  const std::string delim = "--" + boundary;
  std::size_t pos = body.find(delim);
  if (pos == std::string_view::npos) return parts;
  for (;;) {
    // At the top of the loop pos stands on a delimiter. What follows it decides: "--" ends the
    // body, a line break opens a part, and anything else rejects the whole body, including parts
    // already read.
    pos += delim.size();
    if (body.substr(pos, 2) == "--") break;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") return {};
    pos += 2;
    const auto headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string_view::npos) return {};
    MultipartPart part;
    std::string_view heads = body.substr(pos, headEnd - pos);
    while (!heads.empty()) {
      auto nl = heads.find("\r\n");
      std::string_view line = heads.substr(0, nl);
      heads = nl == std::string_view::npos ? std::string_view() : heads.substr(nl + 2);
      auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string key = util::LowerCase(util::Trim(line.substr(0, colon)));
      std::string_view value = line.substr(colon + 1);
      if (key == "content-disposition") {
        part.name = HeaderParam(value, "name");
        part.fileName = HeaderParam(value, "filename");
      } else if (key == "content-type") {
        part.contentType = util::Trim(value);
      }
    }
    const std::size_t dataStart = headEnd + 4;
    // The line break before a delimiter belongs to the delimiter, so it is searched for together
    // with it and left out of the part's data.
    const std::string close = "\r\n" + delim;
    const auto next = body.find(close, dataStart);
    if (next == std::string_view::npos) return {};
    part.body = body.substr(dataStart, next - dataStart);
    parts.push_back(std::move(part));
    // Skips just the line break, which puts pos on the "--" of the next delimiter as the loop
    // expects.
    pos = next + 2;
  }
  return parts;
}

}  // namespace torvan::webui
