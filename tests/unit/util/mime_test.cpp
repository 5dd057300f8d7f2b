/*
 * Checks the content type chosen from a file name's extension: letter case is ignored, a bare
 * ".jpg" counts as an extension, and a missing or unknown one falls back to
 * application/octet-stream.
 */
#include "util/mime.h"

#include <gtest/gtest.h>

namespace torvan::util {
namespace {

TEST(Mime, TypeByExtension) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"a.PNG", "image/png"},
      {".jpg", "image/jpeg"},
      {"x/y.Jpeg", "image/jpeg"},
      {"logo.svg", "image/svg+xml"},
      {"r.html", "text/html; charset=utf-8"},
      {"r.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"noext", "application/octet-stream"},
      {"a.unknown", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(MimeType(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace torvan::util
