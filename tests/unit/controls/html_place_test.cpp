/*
 * Checks which addresses may be used as links and how a value is escaped for the spot in an HTML
 * template where it lands. The address rows go through the yes-or-no test and the replacing
 * function together, so the two cannot drift apart. The fill rows each take a template, put a
 * value in place of "V" and compare the whole resulting string. The same value can therefore come
 * out differently in text, an attribute, an event handler, a script or a style.
 */
#include "controls/html_place.h"

#include <ostream>

#include <gtest/gtest.h>

namespace torvan::controls {
namespace {

struct UrlCase {
  const char* url;
  bool allowed;
};

// Must stay in the namespace of UrlCase, because GoogleTest finds it by argument-dependent lookup;
// without it a failing row is printed as raw bytes.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url; }

class UrlScheme : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlScheme, Table) {
  EXPECT_EQ(IsAllowedUrl(GetParam().url), GetParam().allowed);
  EXPECT_EQ(SafeUrl(GetParam().url), GetParam().allowed ? GetParam().url : "#");
}

// Letter case in a scheme does not matter, and an address without a scheme passes, even an empty
// one. In "/find?q=a:b" the colon follows a slash, so it ends no scheme. Leading blanks and
// control characters, and tabs or line breaks within the scheme, do not hide it, since browsers
// drop them too: "java\tscr\nipt:" counts as "javascript:".
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlScheme,
    ::testing::Values(UrlCase{"http://x/a", true}, UrlCase{"HTTPS://x", true},
                      UrlCase{"Mailto:a@b", true}, UrlCase{"Tel:123", true},
                      UrlCase{"page.html", true}, UrlCase{"/find?q=a:b", true},
                      UrlCase{"#top", true}, UrlCase{"", true},
                      UrlCase{"javascript:alert(1)", false},
                      UrlCase{" \x01JaVaScRiPt:alert(1)", false},
                      UrlCase{"java\tscr\nipt:alert(1)", false},
                      UrlCase{"data:text/html,<script>alert(1)</script>", false},
                      UrlCase{"vbscript:msgbox(1)", false}, UrlCase{"file:///etc/passwd", false}));

// A frame gets "about:blank" where a link would get "#", because "#" in a frame would refer to the
// surrounding page itself.
TEST(UrlScheme, FramesLoadAnEmptyPageInstead) {
  EXPECT_EQ(SafeFrameUrl("javascript:alert(1)"), "about:blank");
  EXPECT_EQ(SafeFrameUrl("http://x/doc"), "http://x/doc");
}

struct FillCase {
  const char* name;
  const char* html;  // the template; "V" is the placeholder
  const char* value;
  const char* expected;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class Fill : public ::testing::TestWithParam<FillCase> {};

TEST_P(Fill, EscapesForThePlace) {
  // Copied into a string because FillPlaceholder changes its first argument in place.
  std::string html = GetParam().html;
  FillPlaceholder(html, "V", GetParam().value);
  EXPECT_EQ(html, GetParam().expected);
}

// Each row turns on what precedes "V". " java" plus "script:" is judged as one address, while
// after "/find?q=" no scheme can start any more. Handler strings need "\x27", since an HTML
// reference would be decoded to a quote before the script runs. In a "javascript:" address "%27"
// becomes "\x2527", so URL decoding yields no quote either. Bare handler code keeps the number
// -4.5 but turns other input into a quoted string. "srcdoc" is parsed twice and so is escaped
// twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fill,
    ::testing::Values(
        FillCase{"Text", "<li>V</li>", "<img src=x onerror=alert(1)>",
                 "<li>&lt;img src=x onerror=alert(1)&gt;</li>"},
        FillCase{"QuotedAttribute", "<b title=\"V\">", "x\" onmouseover=\"alert(1)",
                 "<b title=\"x&quot; onmouseover=&quot;alert(1)\">"},
        FillCase{"UnquotedAttribute", "<b title=V>", "x onmouseover=alert(1)",
                 "<b title=x&#32;onmouseover&#61;alert&#40;1&#41;>"},
        FillCase{"LinkAddress", "<a href=\"V\">", "javascript:alert(1)", "<a href=\"#\">"},
        FillCase{"AllowedAddress", "<a href=\"V\">", "p.html?a=1&b=2",
                 "<a href=\"p.html?a=1&amp;b=2\">"},
        FillCase{"SchemeMadeOfTwoParts", "<a href=\" javaV\">", "script:alert(1)",
                 "<a href=\" java#\">"},
        FillCase{"InsideAnAddress", "<a href=\"/find?q=V\">", "javascript:x",
                 "<a href=\"/find?q=javascript:x\">"},
        FillCase{"HandlerString", "<li onclick=\"pick('V')\">", "');alert(1);//",
                 "<li onclick=\"pick('\\x27);alert(1);//')\">"},
        FillCase{"HandlerStringWithReferences", "<li onclick=\"pick(&quot;V&quot;)\">", "\"",
                 "<li onclick=\"pick(&quot;\\x22&quot;)\">"},
        FillCase{"HandlerCode", "<li onclick=\"pick(V)\">", "1);alert(1",
                 "<li onclick=\"pick(&quot;1);alert(1&quot;)\">"},
        FillCase{"HandlerNumber", "<li onclick=\"pick(V)\">", "-4.5",
                 "<li onclick=\"pick(-4.5)\">"},
        FillCase{"ScriptAddress", "<a href=\"javascript:pick('V')\">", "%27);alert(1);//",
                 "<a href=\"javascript:pick('\\x2527);alert(1);//')\">"},
        FillCase{"Script", "<script>var n='V';</script>", "</script><script>alert(1)//",
                 "<script>var n='\\x3c/script\\x3e\\x3cscript\\x3ealert(1)//';</script>"},
        FillCase{"TemplateLiteral", "<script>var n=`V`;</script>", "${alert(1)}",
                 "<script>var n=`\\x24{alert(1)}`;</script>"},
        FillCase{"AfterAScript", "<script>x='a'</script><b>V</b>", "<i>",
                 "<script>x='a'</script><b>&lt;i&gt;</b>"},
        FillCase{"InsideATag", "<li V>", "onclick=alert(1)", "<li onclickalert1>"},
        FillCase{"Comment", "<!-- V -->", "--><img src=x>", "<!-- --&gt;&lt;img src=x&gt; -->"},
        FillCase{"Style", "<style>b{color:V}</style>", "red}</style>",
                 "<style>b{color:red\\7d \\3c \\2f style\\3e }</style>"},
        FillCase{"SourceDocument", "<iframe srcdoc=\"V\">", "<img src=x onerror=alert(1)>",
                 "<iframe srcdoc=\"&amp;lt;img src=x onerror=alert(1)&amp;gt;\">"},
        FillCase{"EveryOccurrence", "<a href=\"V\">V</a>", "javascript:x",
                 "<a href=\"#\">javascript:x</a>"}));

// The placeholder has the shape of a tag, yet its place is judged by the text around it, here the
// content of a cell, and not as the inside of a tag.
TEST(Fill, APlaceholderThatLooksLikeMarkupIsText) {
  std::string html = "<td><NAME></td>";
  FillPlaceholder(html, "<NAME>", "<b>");
  EXPECT_EQ(html, "<td>&lt;b&gt;</td>");
}

}  // namespace
}  // namespace torvan::controls
