/*
 * Joins fixed script and HTML fragments with values supplied by the caller and returns the
 * finished text; no state is kept between calls. JsStringText escapes what goes into script
 * literals, while webui::HtmlEscape covers attributes and element text at the point of insertion.
 * MediaSource returns a plain address, which AudioHtml and VideoHtml escape when they write it as
 * a source. LinkCaption runs addresses without a fixed scheme through SafeUrl before escaping
 * them.
 */
#include "controls/snippets.h"

#include <cstdio>

#include "controls/html_place.h"
#include "webui/config.h"

namespace torvan::controls {
namespace {

// Two hex digits cover any unsigned char: a single quote (0x27) becomes \x27, four characters that
// fit the buffer with their terminating null.
void AppendHexEscape(std::string& out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
  out += buf;
}

}  // namespace

std::string JsStringText(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': case '\'': case '<': case '>': case '&': case '`':
        AppendHexEscape(out, c);
        break;
      default:
        // Remaining control bytes take the hex form. Other bytes, including those of multi-byte
        // UTF-8 characters, are copied unchanged except for the two line separators tested next.
        if (c < 0x20 || c == 0x7f) {
          AppendHexEscape(out, c);
        } else if (c == 0xe2 && i + 2 < value.size() &&
                   static_cast<unsigned char>(value[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(value[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(value[i + 2]) == 0xa9)) {
          // U+2028 and U+2029 end a line in older JavaScript engines.
          out += static_cast<unsigned char>(value[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
          // The separator is three bytes long; the loop's own increment skips the third.
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string InputTypeSnippet(std::string_view clientId, std::string_view inputType) {
  return "$(\"#" + JsStringText(clientId) + "-inputEl\").attr(\"type\",\"" +
         JsStringText(inputType) + "\");";
}

std::string PhotoInputHtml(const PhotoInput& in) {
  // The handler sits in a double-quoted attribute and its literals use single quotes. JsStringText
  // turns both quote characters into hex escapes, so these values need no second HTML escape.
  const std::string n = JsStringText(in.runtimeName);
  return "<input id=\"" + webui::HtmlEscape(in.runtimeName) +
         "\" type=\"file\" accept=\"image/*\" capture=\"camera\" " +
         "onchange=\"var file = document.getElementById('" + n + "').files[0];" +
         "var reader = new FileReader();reader.readAsDataURL(file);" +
         "reader.onload=function(e){txt=e.target.result;" +
         "ajaxRequest(MainForm.window,'VYX_Photo',[" + "'PageCount=" + JsStringText(in.pageCount) +
         "','ControlName=" + JsStringText(in.designName) + "','CutXY=" + JsStringText(in.cutXY) +
         "','FitXY=" + JsStringText(in.fitXY) + "','KeepXY=" + JsStringText(in.keepXY) +
         "','CameraName=" + JsStringText(in.imageName) + "','FormFile='+txt.substr(23)]);}\" />";
}

// Only exactly "1" returns the bare name; any other code, empty included, gives systemUrl +
// "/UIPicture/" + fileName.
std::string MediaSource(std::string_view url, std::string_view fileName,
                        std::string_view systemUrl) {
  if (url == "1") return std::string(fileName);
  return std::string(systemUrl) + "/UIPicture/" + std::string(fileName);
}

std::string AudioHtml(std::string_view designName, bool showControls, std::string_view source) {
  const std::string a = showControls ? " controls=\"controls\" " : "";
  return "<audio id=\"" + webui::HtmlEscape(designName) + "\" " + a + " src=\"" +
         webui::HtmlEscape(source) + "\"></audio>";
}

std::string VideoHtml(const VideoElement& v, std::string_view systemUrl) {
  std::string a;
  if (v.showControls) a += "controls=\"controls\" ";
  if (!v.widthHeight.empty()) {
    // "320:240" gives width 320 and height 240. Without a colon the whole text is the width and
    // the height attribute is written empty.
    const auto colon = v.widthHeight.find(':');
    const std::string w = v.widthHeight.substr(0, colon);
    const std::string h = colon == std::string::npos ? "" : v.widthHeight.substr(colon + 1);
    a += "width=\"" + webui::HtmlEscape(w) + "\" " + "height=\"" + webui::HtmlEscape(h) + "\" ";
  }
  // A picture whose urlPic is neither "0" nor "1" produces no poster attribute.
  if (!v.picture.empty()) {
    if (v.urlPic == "0") {
      a += "poster=\"" + webui::HtmlEscape(std::string(systemUrl) + "/UIPicture/" + v.picture) +
           "\" ";
    } else if (v.urlPic == "1") {
      a += "poster=\"" + webui::HtmlEscape(v.picture) + "\" ";
    }
  }
  return "<video id=\"" + webui::HtmlEscape(v.designName) + "\" " + a + " src=\"" +
         webui::HtmlEscape(v.source) + "\">您的浏览器不支持</video>";
}

std::string MusicClickCode(std::string_view setMusic, std::string_view logicalControl,
                           std::string_view pageCount) {
  // load() resets the element before play(), so each click starts the music from the beginning.
  // setMusic must be the id of an audio or video element on the page.
  return "click=function click(sender, eOpts){var ael=document.getElementById(\"" +
         JsStringText(setMusic) +
         "\");ael.load();ael.play();ajaxRequest(MainForm.window,\"MyMusicPlayed\",[\"LC=" +
         JsStringText(logicalControl) + "\",\"PC=" + JsStringText(pageCount) + "\"]);}";
}

std::string LinkCaption(std::string_view urlLink, std::string_view address, std::string_view text,
                        std::string_view systemUrl, std::string_view caption) {
  if (urlLink == "7") return std::string(address);
  const std::string t = webui::HtmlEscape(text);
  // The attributes argument is inserted as it stands, so it must stay constant text.
  auto link = [&t](std::string_view href, std::string_view attributes = {}) {
    return "<a href=\"" + webui::HtmlEscape(href) + "\"" + std::string(attributes) + ">" + t + "</a>";
  };
  if (urlLink == "1" || urlLink == "3") return link(SafeUrl(address));
  if (urlLink == "2") return link(SafeUrl(address), " target=\"_blank\"");
  // SafeUrl judges the joined address, so its scheme comes from systemUrl rather than from
  // address.
  if (urlLink == "4") return link(SafeUrl(std::string(systemUrl) + "/" + std::string(address)));
  // The scheme is written here, so the address is only escaped.
  if (urlLink == "5") return link("Mailto:" + std::string(address));
  // WriteLinkOrText in values.cpp recognises Mailto: and Tel: links by their exact spelling,
  // capitals included; change both places together.
  if (urlLink == "6") return link("Tel:" + std::string(address));
  return std::string(caption);
}

}  // namespace torvan::controls
