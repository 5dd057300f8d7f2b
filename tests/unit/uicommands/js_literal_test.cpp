/*
 * Checks that JsLiteral escapes text so that it can stand between either kind of quotes in a
 * script, leaving other characters, including Chinese ones, as they are.
 */
#include "controls/commands/js_literal.h"

#include <gtest/gtest.h>

namespace torvan::controls {
namespace {

struct Case {
  std::string in, out;
};

class JsLiteralTable : public ::testing::TestWithParam<Case> {};

TEST_P(JsLiteralTable, Escapes) { EXPECT_EQ(JsLiteral(GetParam().in), GetParam().out); }

// The bytes E2 80 A8 are U+2028, which JavaScript before ES2019 took for a line end inside a
// literal. A < is rewritten before / and !, but not in <b>.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsLiteralTable,
    ::testing::Values(Case{"plain <b>text</b> & 中文", "plain <b>text</b> & 中文"},
                      Case{"it's", "it\\'s"}, Case{"say \"hi\"", "say \\\"hi\\\""},
                      Case{"a\\b", "a\\\\b"}, Case{"l1\r\nl2", "l1\\r\\nl2"},
                      Case{"\xE2\x80\xA8", "\\u2028"}, Case{"');alert(1);//", "\\');alert(1);//"},
                      // A literal inside a script element cannot close it.
                      Case{"</script><b>", "\\x3c/script><b>"},
                      Case{"</SCRIPT", "\\x3c/SCRIPT"}, Case{"<!--", "\\x3c!--"}));

}  // namespace
}  // namespace torvan::controls
