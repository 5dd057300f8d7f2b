/*
 * Checks the readers that cut a value, object or array out of JSON text by key, and the splitter
 * that puts the objects of an array on separate lines. The results are raw slices of the input,
 * and malformed text yields a defined result too.
 */
#include "util/json_scan.h"

#include <gtest/gtest.h>

namespace torvan::util {
namespace {

struct JsonCase {
  const char* fn;
  std::string key, json, expected;
};

class JsonScan : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonScan, Reads) {
  const auto& c = GetParam();
  std::string fn = c.fn;
  // Any name other than value or object selects the array reader.
  std::string got = fn == "value" ? GetJsonValue(c.key, c.json)
                    : fn == "object" ? GetJsonObject(c.key, c.json)
                                     : GetJsonArray(c.key, c.json);
  EXPECT_EQ(got, c.expected) << fn << " " << c.key << " in " << c.json;
}

// A value ends at the first closing brace, even inside quotes, so "{"a":1}" comes back without its
// brace. Object and array readers answer "Not A Json" when the key is missing or holds another
// kind, while an empty array gives "". Arrays lose their outer brackets; objects keep their
// braces.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonScan,
    ::testing::Values(
        JsonCase{"value", "id", R"({"id":12,"n":"x"})", "12"},
        JsonCase{"value", "n", R"({"id":12,"n":"x"})", "x"},
        JsonCase{"value", "n", R"({"n":  "a b" })", "a b"},
        JsonCase{"value", "gone", R"({"id":12})", ""},
        JsonCase{"value", "id", R"({"id":12})", "12"},
        JsonCase{"value", "id", R"("id":12)", "1"},  // the last character is never read
        JsonCase{"value", "o", R"({"o":"{"a":1}","z":2})", R"({"a":1)"},
        JsonCase{"value", "id", R"({"id":)", ""},
        JsonCase{"object", "gone", R"({"id":12})", "Not A Json"},
        JsonCase{"object", "id", R"({"id":12})", "Not A Json"},
        JsonCase{"object", "a", R"({"a":{"b":{"c":1}},"d":2})", R"({"b":{"c":1}})"},
        JsonCase{"object", "a", R"({"a":{"b":1})", R"({"b":1)"},
        JsonCase{"array", "a", R"({"a":[[1,2],[3]],"d":[4]})", "[1,2],[3]"},
        JsonCase{"array", "a", R"({"a":[]})", ""},
        JsonCase{"array", "a", R"({"a":1})", "Not A Json"}));

TEST(SplitJsonObjects, OneLinePerTopLevelObject) {
  TextList l{"old"};
  SplitJsonObjects(l, R"(  [{"a":1},{"b":{"c":2}}]  )");
  ASSERT_EQ(l.count(), 2u);
  EXPECT_EQ(l[0], R"({"a":1})");
  EXPECT_EQ(l[1], R"({"b":{"c":2}})");
  SplitJsonObjects(l, "[]");
  EXPECT_TRUE(l.empty());
  // The object lacks one closing brace, yet it still yields a line.
  SplitJsonObjects(l, R"([{"a":{"b":1})");
  EXPECT_EQ(l.count(), 1u);
}

}  // namespace
}  // namespace torvan::util
