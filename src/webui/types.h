#pragma once
// Small value types shared by the control classes: colours, fonts, anchors, alignment, masks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvan::webui {

// Colours are 0x00BBGGRR integers (red in the low byte); a high byte of 0xFF names a system
// colour. kDefaultColor leaves the colour to the theme.
using Color = std::int32_t;
inline constexpr Color kDefaultColor = 0x20000000;
inline constexpr Color kNoColor = 0x1FFFFFFF;
inline constexpr Color kButtonFace = static_cast<Color>(0xFF00000F);

// "#rrggbb" for a colour, or an empty text for the theme's default.
std::string ColorToCss(Color c);

enum AnchorBits : std::uint8_t {
  kAnchorLeft = 1,
  kAnchorTop = 2,
  kAnchorRight = 4,
  kAnchorBottom = 8,
  // Horizontally: keeps its distance from the parent's centre (a control centred on its page and
  // those placed relative to it), without the left and right anchors.
  kAnchorCentre = 16,
};
inline constexpr std::uint8_t kDefaultAnchors = kAnchorLeft | kAnchorTop;

enum class Align : std::uint8_t { None, Top, Bottom, Left, Right, Client };
std::string_view AlignName(Align a);

enum class TextAlign : std::uint8_t { Left, Center, Right };
std::string_view TextAlignName(TextAlign a);

enum FontStyle : std::uint8_t {
  kFontBold = 1,
  kFontItalic = 2,
  kFontUnderline = 4,
  kFontStrike = 8,
};

struct Font {
  std::string name;      // empty: the theme's font
  int size = 0;          // points; 0: the theme's size
  Color color = 0;       // black
  int charset = 1;       // kept for the callers that set it; the browser uses UTF-8 anyway
  std::uint8_t style = 0;
  bool operator==(const Font&) const = default;
  bool isDefault() const { return name.empty() && size == 0 && color == 0 && style == 0; }
};
struct FontHash {
  std::size_t operator()(const Font& f) const;
};

// Shown over the window while a request that the control started runs.
struct ScreenMask {
  bool enabled = false;
  std::string text;
  bool showMessage = false;
  bool waitData = false;
  bool operator==(const ScreenMask&) const = default;
};

}  // namespace torvan::webui
