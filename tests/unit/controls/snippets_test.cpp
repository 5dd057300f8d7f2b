/*
 * Compares generated HTML and JavaScript with the exact text expected, down to single spaces.
 * Values pass through up to two layers: escaping for a script string, and escaping for the HTML
 * attribute or text around it. The escape table covers the first layer by itself, and the later
 * tests feed quotes and tags into the builders to show that a value stays inside its literal or
 * attribute. Link captions also have the scheme of the finished address checked.
 */
#include "controls/snippets.h"

#include <ostream>

#include <gtest/gtest.h>

namespace torvan::controls {
namespace {

// The expected text doubles as the printed name of a row, which keeps control characters of the
// input out of the test log.
struct EscapeCase {
  const char* in;
  const char* out;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.out; }

class JsEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsEscape, Table) { EXPECT_EQ(JsStringText(GetParam().in), GetParam().out); }

// Quotes, angle brackets and "&" become "\x" escapes, so the result fits a string in either kind
// of quotes, inside a script element or inside an attribute. "</script>" has to be broken up
// because the HTML parser would end the script there, even in the middle of a string. Other UTF-8
// text passes unchanged, except U+2028, which older JavaScript engines treat as a line end within
// a literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsEscape,
    ::testing::Values(EscapeCase{"tel", "tel"}, EscapeCase{"a\"b", "a\\x22b"},
                      EscapeCase{"a'b", "a\\x27b"}, EscapeCase{"a\\b", "a\\\\b"},
                      EscapeCase{"</script>", "\\x3c/script\\x3e"},
                      EscapeCase{"l1\r\nl2", "l1\\r\\nl2"}, EscapeCase{"x&y", "x\\x26y"},
                      EscapeCase{"\x01", "\\x01"}, EscapeCase{"中文", "中文"},
                      EscapeCase{"a\xe2\x80\xa8z", "a\\u2028z"}));

TEST(Snippets, InputType) {
  EXPECT_EQ(InputTypeSnippet("vx12", "tel"), "$(\"#vx12-inputEl\").attr(\"type\",\"tel\");");
  // A quote in the value cannot end the literal and run code.
  EXPECT_EQ(InputTypeSnippet("vx12", "x\");alert(1);//"),
            "$(\"#vx12-inputEl\").attr(\"type\",\"x\\x22);alert(1);//\");");
}

TEST(Snippets, PhotoInputKeepsTheDesignedText) {
  // The fields are filled by position, so reordering the struct would silently swap values: the
  // third is sent as ControlName, the next three as CutXY, FitXY and KeepXY, and the last as
  // CameraName.
  PhotoInput in{"Photo1_2", "2", "Photo1", "0", "1", "1", "Image1"};
  EXPECT_EQ(PhotoInputHtml(in),
            "<input id=\"Photo1_2\" type=\"file\" accept=\"image/*\" capture=\"camera\" "
            "onchange=\"var file = document.getElementById('Photo1_2').files[0];"
            "var reader = new FileReader();reader.readAsDataURL(file);"
            "reader.onload=function(e){txt=e.target.result;"
            "ajaxRequest(MainForm.window,'VYX_Photo',['PageCount=2','ControlName=Photo1',"
            "'CutXY=0','FitXY=1','KeepXY=1','CameraName=Image1','FormFile='+txt.substr(23)]);}\" />");
}

TEST(Snippets, PhotoInputValuesStayInsideTheirLiterals) {
  // The first bad value tries to close a single-quoted script string, the second the double-quoted
  // attribute around it. An empty value is allowed as well.
  PhotoInput in{"P_1", "1", "P", "1,2','x", "\"onload=\"", "", "Img"};
  const std::string html = PhotoInputHtml(in);
  EXPECT_NE(html.find("'CutXY=1,2\\x27,\\x27x'"), std::string::npos) << html;
  EXPECT_NE(html.find("'FitXY=\\x22onload=\\x22'"), std::string::npos) << html;
  // The attribute holds exactly two double quotes of its own: onchange="…".
  const auto start = html.find("onchange=\"");
  ASSERT_NE(start, std::string::npos);
  // The search starts 10 characters on, just past onchange=" itself. The next double quote must be
  // the closing one, which sits 4 characters before the end because the tag ends with '" />'.
  EXPECT_EQ(html.find('"', start + 10), html.size() - 4);
}

TEST(Snippets, Audio) {
  EXPECT_EQ(AudioHtml("Song", true, "http://h/UIPicture/a.mp3"),
            "<audio id=\"Song\"  controls=\"controls\"  src=\"http://h/UIPicture/a.mp3\"></audio>");
  // Without controls the whole attribute is left out. The address is escaped for HTML here, not
  // for a script.
  EXPECT_EQ(AudioHtml("Song", false, "a\"b"), "<audio id=\"Song\"  src=\"a&quot;b\"></audio>");
  // Code "0" means a file name below the application's UIPicture folder, while "1" takes the
  // address as it is.
  EXPECT_EQ(MediaSource("0", "a.mp3", "http://h"), "http://h/UIPicture/a.mp3");
  EXPECT_EQ(MediaSource("1", "http://x/a.mp3", "http://h"), "http://x/a.mp3");
}

TEST(Snippets, Video) {
  // The size "320:240" is split at the colon into width and height. The poster is a bare file name
  // that gets the application's address, whereas the source is already complete.
  VideoElement v{"Film", true, "320:240", "p.jpg", "0", "http://h/UIPicture/f.mp4"};
  EXPECT_EQ(VideoHtml(v, "http://h"),
            "<video id=\"Film\" controls=\"controls\" width=\"320\" height=\"240\" "
            "poster=\"http://h/UIPicture/p.jpg\"  src=\"http://h/UIPicture/f.mp4\">"
            "您的浏览器不支持</video>");
  // An empty size and an empty poster drop their attributes instead of leaving them blank.
  VideoElement bare{"Film", false, "", "", "", "f.mp4"};
  EXPECT_EQ(VideoHtml(bare, "http://h"), "<video id=\"Film\"  src=\"f.mp4\">您的浏览器不支持</video>");
}

TEST(Snippets, MusicClick) {
  EXPECT_EQ(MusicClickCode("Song", "Button1", "2"),
            "click=function click(sender, eOpts){var ael=document.getElementById(\"Song\");"
            "ael.load();ael.play();ajaxRequest(MainForm.window,\"MyMusicPlayed\","
            "[\"LC=Button1\",\"PC=2\"]);}");
  // A placeholder-like value is inserted as it stands, never expanded again.
  const std::string code = MusicClickCode("#LogicalControl#", "x\"y", "2");
  EXPECT_NE(code.find("getElementById(\"#LogicalControl#\")"), std::string::npos);
  EXPECT_NE(code.find("\"LC=x\\x22y\""), std::string::npos);
}

struct LinkCase {
  const char* urlLink;
  const char* expected;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << "UrlLink " << c.urlLink; }

class Link : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Link, Table) {
  EXPECT_EQ(LinkCaption(GetParam().urlLink, "123", "call", "http://h", "cap"), GetParam().expected);
}

// Code 2 opens a new window, 4 puts the application's address in front, and 5 and 6 add a scheme.
// Code 7 gives the bare value without a link, and the unknown code 9 falls back to the caption.
INSTANTIATE_TEST_SUITE_P(
    Cases, Link,
    ::testing::Values(LinkCase{"1", "<a href=\"123\">call</a>"},
                      LinkCase{"2", "<a href=\"123\" target=\"_blank\">call</a>"},
                      LinkCase{"3", "<a href=\"123\">call</a>"},
                      LinkCase{"4", "<a href=\"http://h/123\">call</a>"},
                      LinkCase{"5", "<a href=\"Mailto:123\">call</a>"},
                      LinkCase{"6", "<a href=\"Tel:123\">call</a>"}, LinkCase{"7", "123"},
                      LinkCase{"9", "cap"}));

TEST(Link, AddressAndTextAreEscapedAndTheSchemeChecked) {
  const std::string img = "<img src=x onerror=alert(1)>";
  const std::string shown = "&lt;img src=x onerror=alert(1)&gt;";
  // The leading blank and mixed case do not get the scheme past the check. The link text is still
  // shown, but as escaped text.
  for (const char* code : {"1", "3"}) {
    EXPECT_EQ(LinkCaption(code, " JavaScript:alert(1)", img, "http://h", ""),
              "<a href=\"#\">" + shown + "</a>");
  }
  EXPECT_EQ(LinkCaption("2", "x\" onmouseover=\"alert(1)", "t", "http://h", ""),
            "<a href=\"x&quot; onmouseover=&quot;alert(1)\" target=\"_blank\">t</a>");
  // Under the application's address the value is a path, not a scheme.
  EXPECT_EQ(LinkCaption("4", "javascript:alert(1)", "t", "http://h", ""),
            "<a href=\"http://h/javascript:alert(1)\">t</a>");
  // The check sees the joined address, so a bad scheme in the application's part is caught too.
  EXPECT_EQ(LinkCaption("4", "x", "t", "javascript:alert(1)//", ""), "<a href=\"#\">t</a>");
  EXPECT_EQ(LinkCaption("6", "1\"><img src=x onerror=alert(1)>", "t", "", ""),
            "<a href=\"Tel:1&quot;&gt;&lt;img src=x onerror=alert(1)&gt;\">t</a>");
  // Single quotes in the link text are escaped as well, as "&#39;".
  EXPECT_EQ(LinkCaption("5", "a@b", "'x'", "", ""), "<a href=\"Mailto:a@b\">&#39;x&#39;</a>");
}

}  // namespace
}  // namespace torvan::controls
