#pragma once
// Pictures in memory: decoding (JPEG, PNG, BMP, GIF), cropping, scaling and JPEG/PNG/BMP encoding.

#include <cstdint>
#include <string>
#include <vector>

#include "util/result.h"

namespace torvan::integration {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes, rows top to bottom
  bool empty() const { return width <= 0 || height <= 0; }
};

util::Result<Picture> DecodePicture(const std::string& bytes);
// The top-left w × h pixels; where the source is smaller the rest stays white.
Picture CropPicture(const Picture& source, int w, int h);
// Scaled to exactly w × h.
Picture StretchPicture(const Picture& source, int w, int h);
// Scaled to exactly w × h by repeating or dropping pixels, without smoothing (sharp edges for
// drawings such as QR codes).
Picture ScalePicture(const Picture& source, int w, int h);
// Scaled by one factor so the picture covers w × h: one side equals its target, the other is at
// least its target.
Picture CoverPicture(const Picture& source, int w, int h);
std::string EncodeJpeg(const Picture& picture, int quality = 90);
std::string EncodePng(const Picture& picture);
// A 24-bit Windows bitmap.
std::string EncodeBmp(const Picture& picture);

// Largest accepted side, so a crafted size cannot exhaust memory.
inline constexpr int kMaxPictureSide = 10000;

}  // namespace torvan::integration
