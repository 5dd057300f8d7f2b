#pragma once
// Pure helpers of the HTTP side: query strings, safe paths, MIME types, dates, multipart bodies.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/mime.h"
#include "util/paths.h"
#include "util/text_list.h"

namespace torvan::webui {

// "%XX" and "+" decoded; malformed escapes are kept as they stand.
std::string PercentDecode(std::string_view s, bool plusIsSpace = true);
// "a=1&b=x%20y" -> the lines "a=1", "b=x y" in order (a name without "=" gives "name=").
util::TextList ParseQuery(std::string_view query);

// The file below `root` that a URL path (already without its prefix, percent escapes allowed)
// names, or nullopt when it is not a name below the folder (util::ResolveInside) or holds a
// backslash.
std::optional<util::InsidePath> SafeJoin(const std::filesystem::path& root,
                                         std::string_view urlPath);

using util::MimeType;
// Whether a MIME type (parameters allowed) is a document a browser may run scripts in.
bool IsScriptableDocument(std::string_view mimeType);

// RFC 1123 date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string HttpDate(std::chrono::system_clock::time_point t);

// Content-Disposition value for a download name (ASCII fallback plus the UTF-8 form).
std::string AttachmentDisposition(std::string_view name);

struct MultipartPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string_view body;  // points into the request body
};
// Splits a multipart/form-data body; empty when the type has no boundary or the body is malformed.
std::vector<MultipartPart> ParseMultipart(std::string_view body, std::string_view contentType);

}  // namespace torvan::webui
