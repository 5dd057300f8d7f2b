/*
 * Turns small value types into what a page or a hash table needs: colours into CSS text,
 * alignments into lower-case words, fonts into hash values. Nothing here changes shared state; the
 * colour conversion reads a constant table.
 */
#include "webui/types.h"

#include <functional>

namespace torvan::webui {

namespace {
// The system colours the page definitions use, as a light desktop theme shows them.
struct SystemColor {
  std::uint8_t index;
  std::uint32_t rgb;
};
constexpr SystemColor kSystemColors[] = {
    {0, 0xc8c8c8},  {1, 0x000000},  {2, 0x99b4d1}, {3, 0xbfcddb}, {4, 0xf0f0f0},
    {5, 0xffffff},  {6, 0x646464},  {7, 0x000000}, {8, 0x000000}, {9, 0x000000},
    {10, 0xb4b4b4}, {11, 0xf4f7fc}, {12, 0xababab}, {13, 0x0078d7}, {14, 0xffffff},
    {15, 0xf0f0f0}, {16, 0xa0a0a0}, {17, 0x6d6d6d}, {18, 0x000000}, {19, 0x000000},
    {20, 0xffffff}, {21, 0x696969}, {22, 0xe3e3e3}, {23, 0x000000}, {24, 0xffffe1},
    {26, 0x0066cc}, {27, 0xb9d1ea}, {28, 0xd7e4f2}, {29, 0x3399ff}, {30, 0xf0f0f0},
};
}  // namespace

std::string ColorToCss(Color c) {
  if (c == kDefaultColor || c == kNoColor) return {};
  std::uint32_t rgb;
  // Unsigned, so that the shift brings in zeros: kButtonFace, 0xFF00000F, is negative as a Color
  // and would shift to -1, not 0xFF.
  const auto u = static_cast<std::uint32_t>(c);
  if ((u >> 24) == 0xFF) {
    // An index missing from the table, such as 25, keeps this grey.
    rgb = 0xf0f0f0;
    for (const auto& s : kSystemColors)
      if (s.index == (u & 0xFF)) rgb = s.rgb;
  } else {
    // 0x00BBGGRR -> 0xRRGGBB
    rgb = ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#000000";
  // Fills from the right: i = 0 writes out[6], i = 5 writes out[1]. Red, 0x000000FF, is 0xff0000
  // by now and gives "#ff0000".
  for (int i = 0; i < 6; ++i) out[6 - i] = kHex[(rgb >> (4 * i)) & 15];
  return out;
}

std::string_view AlignName(Align a) {
  switch (a) {
    case Align::Top: return "top";
    case Align::Bottom: return "bottom";
    case Align::Left: return "left";
    case Align::Right: return "right";
    case Align::Client: return "client";
    case Align::None: break;
  }
  return "none";
}

std::string_view TextAlignName(TextAlign a) {
  switch (a) {
    case TextAlign::Center: return "center";
    case TextAlign::Right: return "right";
    case TextAlign::Left: break;
  }
  return "left";
}

// Covers the same fields that operator== compares, so equal fonts hash alike.
std::size_t FontHash::operator()(const Font& f) const {
  std::size_t h = std::hash<std::string>{}(f.name);
  for (std::size_t v : {std::size_t(f.size), std::size_t(f.color), std::size_t(f.charset),
                        std::size_t(f.style)})
    h = h * 31 + v;
  return h;
}

}  // namespace torvan::webui
