#pragma once
// Browser code and HTML that the factories emit. Every value placed inside a JavaScript string
// literal is escaped for that literal, and every value placed inside HTML is HTML-escaped (a link
// address is also checked for its scheme), so a caption, a design name or a substituted value
// never changes the code around it.

#include <string>
#include <string_view>

namespace torvan::controls {

// The value escaped for a JavaScript string literal delimited by ' or " (the quotes themselves are
// not added). Quotes, "<", ">" and "&" become \x escapes, so the result is also safe inside an
// HTML attribute.
std::string JsStringText(std::string_view value);

// $("#<id>-inputEl").attr("type","<type>");
std::string InputTypeSnippet(std::string_view clientId, std::string_view inputType);

struct PhotoInput {
  std::string runtimeName;  // N: the element id
  std::string pageCount;    // P
  std::string designName;   // D
  std::string cutXY, fitXY, keepXY;
  std::string imageName;    // design name of the picture control that receives the photo
};
// The file input of kind 26 that opens the camera and sends "VYX_Photo".
std::string PhotoInputHtml(const PhotoInput& in);

// Media source: under the picture folder when `url` is "0", the name itself when "1".
std::string MediaSource(std::string_view url, std::string_view fileName, std::string_view systemUrl);

// Kind 27: <audio id="D"  controls="controls"  src="S"></audio>
std::string AudioHtml(std::string_view designName, bool showControls, std::string_view source);

struct VideoElement {
  std::string designName;
  bool showControls = false;
  std::string widthHeight;  // "W:H" or empty
  std::string picture;      // poster file or address, may be empty
  std::string urlPic;       // "0" picture folder, "1" address
  std::string source;
};
std::string VideoHtml(const VideoElement& v, std::string_view systemUrl);

// The client click line of a music button (kind 28).
std::string MusicClickCode(std::string_view setMusic, std::string_view logicalControl,
                           std::string_view pageCount);

// Caption of a linking label (kind 8) by UrlLink; `caption` stays for other codes. Address and
// text are escaped, and an address whose scheme is not allowed (IsAllowedUrl) becomes "#"; code
// "7" is the maker's own HTML, returned as given.
std::string LinkCaption(std::string_view urlLink, std::string_view address, std::string_view text,
                        std::string_view systemUrl, std::string_view caption);

}  // namespace torvan::controls
