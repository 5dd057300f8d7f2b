#pragma once
// The MIME type of a file by its name's extension: one table for the public files, downloads and
// the pictures that travel inside a page as data addresses.

#include <string_view>

namespace torvan::util {

// The type of `fileName` (letter case of the extension ignored); "application/octet-stream"
// for an unknown or missing extension.
std::string_view MimeType(std::string_view fileName);

}  // namespace torvan::util
