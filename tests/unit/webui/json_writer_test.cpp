/*
 * Checks the JSON text appended to a caller's string, for single escaped strings and for chained
 * writer calls.
 */
#include "webui/json_writer.h"

#include <gtest/gtest.h>

namespace torvan::webui {
namespace {

// The less-than sign is escaped so that text inside a script element cannot close it; the length 5
// keeps the embedded null in the input.
TEST(JsonWriter, EscapesStrings) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"</script>", "\"\\u003c/script>\""},
      {"中文", "\"中文\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendJsonString(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(JsonWriter, ObjectsAndArraysGetSeparators) {
  std::string out;
  JsonWriter w(out);
  w.beginObject().field("a", 1).field("b", true).key("c").beginArray().value("x").value(2).null().endArray();
  w.key("d").beginObject().endObject().endObject();
  EXPECT_EQ(out, R"({"a":1,"b":true,"c":["x",2,null],"d":{}})");
}

}  // namespace
}  // namespace torvan::webui
