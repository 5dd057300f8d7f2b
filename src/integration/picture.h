#pragma once
// Pictures in memory: decoding (JPEG, PNG, BMP, GIF), cropping, scaling and JPEG/PNG/BMP
// encoding; and the picture resize and crop of files that the commands and the camera use.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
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
// Scaled to exactly w × h by dropping or repeating pixels (nearest neighbour, no smoothing), so
// that flat colours and hard edges stay as they were.
Picture StretchPicture(const Picture& source, int w, int h);
// Scaled by one factor so the picture covers w × h: with r the smaller of width ÷ w and
// height ÷ h, the size is width ÷ r by height ÷ r, each rounded to the nearest integer with
// halves to even; one side equals its target, the other is at least its target.
Picture CoverPicture(const Picture& source, int w, int h);
std::string EncodeJpeg(const Picture& picture, int quality = 90);
std::string EncodePng(const Picture& picture);
// A 24-bit Windows bitmap.
std::string EncodeBmp(const Picture& picture);
// By the file's extension (letter case ignored): ".jpg"/".jpeg" JPEG, ".png" PNG, else BMP.
std::string EncodeForFile(const Picture& picture, std::string_view fileName);

// Picture resize: loads `source`, scales it to cover width × height (keep) or to exactly that
// size, and saves `target` in the format its extension names.
util::Status ResizePictureFile(const std::filesystem::path& source,
                               const std::filesystem::path& target, int width, bool keep,
                               int height);
// Picture crop: loads `source` and saves its top-left width × height pixels as `target`.
util::Status CropPictureFile(const std::filesystem::path& source,
                             const std::filesystem::path& target, int width, int height);

// Largest accepted side, so a crafted size cannot exhaust memory.
inline constexpr int kMaxPictureSide = 10000;

}  // namespace torvan::integration
