/*
 * Checks that secrets are masked, both directly and in logged fields, and that lines below the
 * current level are dropped.
 */
#include "util/log.h"

#include <gtest/gtest.h>

#include <vector>

namespace torvan::util {
namespace {

TEST(Log, MasksPasswordsInConnectionStrings) {
  // Masking ends at the next semicolon, or at the end of the text, so the other settings stay
  // readable.
  EXPECT_EQ(MaskSecrets("Provider=SQLOLEDB.1;Password=s3cret;User ID=sa"),
            "Provider=SQLOLEDB.1;Password=***;User ID=sa");
  EXPECT_EQ(MaskSecrets("a;PWD=x"), "a;PWD=***");
  EXPECT_EQ(MaskSecrets("no secrets"), "no secrets");
}

TEST(Log, WritesStructuredLinesAboveTheLevel) {
  std::vector<std::string> lines;
  SetLogSink([&](std::string_view l) { lines.emplace_back(l); });
  Logger log("server");
  log.debug("dropped");
  // The value with a blank gets quotes, which keeps the fields of a line separable.
  log.info("admin.command", {{"path", "/Version"}, {"conn", "Password=p;x=1"}, {"msg", "a b"}});
  SetLogSink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" INFO server admin.command path=/Version conn=Password=***;x=1"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("msg=\"a b\""), std::string::npos);
}

}  // namespace
}  // namespace torvan::util
