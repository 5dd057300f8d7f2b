/*
 * Turns picture bytes into packed RGB pixels, crops or scales them, and encodes them again with
 * the stb libraries. The in-memory functions take a source by const reference and build a new
 * picture, starting from a white canvas whose sides are clamped. The file functions chain these
 * steps: load and decode, transform, choose an encoder by the target's extension, then replace the
 * target. A failed load ends the chain before the target is touched.
 */
#include "integration/picture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "util/new_file.h"
#include "util/paths.h"
#include "util/text.h"

namespace torvan::integration {
namespace {

// Both sides are clamped to 1..kMaxPictureSide, so callers must take the size from the returned
// picture and not from their own w and h. A request for 0 × 20000 gives 1 × 10000. The fill value
// 255 makes the canvas white.
Picture Blank(int w, int h) {
  Picture p;
  p.width = std::clamp(w, 1, kMaxPictureSide);
  p.height = std::clamp(h, 1, kMaxPictureSide);
  p.rgb.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3, 255);
  return p;
}

// Write callback for stb, which may deliver one encoded picture in several pieces; `context` is
// the std::string that collects them.
void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

}  // namespace

util::Result<Picture> DecodePicture(const std::string& bytes) {
  int w = 0, h = 0, channels = 0;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  // stb takes the length as an int, so the size is capped before the cast to keep it from turning
  // negative.
  int len = static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX));
  // Reads the dimensions from the header first, so an oversized picture is refused before its
  // pixels are decoded into memory.
  if (!stbi_info_from_memory(data, len, &w, &h, &channels))
    return util::Result<Picture>::failure("the file is not a picture that can be read");
  if (w > kMaxPictureSide || h > kMaxPictureSide)
    return util::Result<Picture>::failure("the picture is larger than " +
                                          std::to_string(kMaxPictureSide) + " pixels a side");
  // The final 3 asks for RGB whatever the file holds, so grey or alpha pictures also arrive as 3
  // bytes a pixel; `channels` still reports the file's own count.
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(data, len, &w, &h, &channels, 3), stbi_image_free);
  if (!pixels) return util::Result<Picture>::failure(std::string("cannot decode the picture: ") +
                                                     stbi_failure_reason());
  Picture p;
  p.width = w;
  p.height = h;
  p.rgb.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * h * 3);
  return p;
}

Picture CropPicture(const Picture& source, int w, int h) {
  Picture out = Blank(w, h);
  int cw = std::min(out.width, source.width), ch = std::min(out.height, source.height);
  // Copied row by row because the two row lengths differ. Cropping a source 5 pixels wide to 3
  // copies 9 bytes a row, while the source offset advances by 15.
  for (int y = 0; y < ch; ++y)
    std::memcpy(&out.rgb[static_cast<std::size_t>(y) * out.width * 3],
                &source.rgb[static_cast<std::size_t>(y) * source.width * 3],
                static_cast<std::size_t>(cw) * 3);
  return out;
}

Picture StretchPicture(const Picture& source, int w, int h) {
  Picture out = Blank(w, h);
  if (source.empty()) return out;
  for (int y = 0; y < out.height; ++y) {
    // Integer division rounds down, so the index stays below the source height. Stretching 2 rows
    // to 4 reads source rows 0, 0, 1, 1; columns work the same way.
    const auto sy = static_cast<std::size_t>(static_cast<std::int64_t>(y) * source.height / out.height);
    for (int x = 0; x < out.width; ++x) {
      const auto sx = static_cast<std::size_t>(static_cast<std::int64_t>(x) * source.width / out.width);
      std::memcpy(&out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3],
                  &source.rgb[(sy * source.width + sx) * 3], 3);
    }
  }
  return out;
}

Picture CoverPicture(const Picture& source, int w, int h) {
  // Handled first because the ratios below divide by w and h; StretchPicture raises a side of zero
  // or less to 1.
  if (source.empty() || w <= 0 || h <= 0) return StretchPicture(source, w, h);
  // The smaller ratio leaves neither side short. For 400 × 300 covering 100 × 100 the ratios are 4
  // and 3, so 3 is used and the result is 133 × 100. The overhang is kept, not cropped.
  double factor = std::min(static_cast<double>(source.width) / w,
                           static_cast<double>(source.height) / h);
  // nearbyint rounds in the default mode: to nearest, halves to even.
  int nw = static_cast<int>(std::nearbyint(source.width / factor));
  // Ties go to the even number: a side of 5 with factor 2 is 2.5 and becomes 2.
  int nh = static_cast<int>(std::nearbyint(source.height / factor));
  return StretchPicture(source, nw, nh);
}

// An empty picture gives an empty string, as in the other two encoders.
std::string EncodeJpeg(const Picture& picture, int quality) {
  std::string out;
  if (!picture.empty())
    stbi_write_jpg_to_func(Append, &out, picture.width, picture.height, 3, picture.rgb.data(),
                           quality);
  return out;
}

// The last argument to stb is the row stride in bytes; rows are packed without padding, hence
// width * 3.
std::string EncodePng(const Picture& picture) {
  std::string out;
  if (!picture.empty())
    stbi_write_png_to_func(Append, &out, picture.width, picture.height, 3, picture.rgb.data(),
                           picture.width * 3);
  return out;
}

std::string EncodeBmp(const Picture& picture) {
  std::string out;
  if (!picture.empty())
    stbi_write_bmp_to_func(Append, &out, picture.width, picture.height, 3, picture.rgb.data());
  return out;
}

std::string EncodeForFile(const Picture& picture, std::string_view fileName) {
  // The extension keeps its dot, so the comparisons include it. A name without an extension falls
  // through to BMP.
  const std::string ext = util::LowerCase(std::filesystem::path(fileName).extension().string());
  if (ext == ".jpg" || ext == ".jpeg") return EncodeJpeg(picture);
  if (ext == ".png") return EncodePng(picture);
  return EncodeBmp(picture);
}

namespace {

util::Result<Picture> LoadPictureFile(const std::filesystem::path& file) {
  auto bytes = util::ReadFile(file);
  if (!bytes) return util::Result<Picture>::failure(bytes.error());
  return DecodePicture(*bytes);
}

// Writes the picture over `target` through a file of its own, so it is never seen half written.
util::Status SavePictureFile(const Picture& picture, const std::filesystem::path& target) {
  return util::ReplaceFile(target, EncodeForFile(picture, target.filename().string()));
}

}  // namespace

// The source is read and decoded completely before the target is written, so both may name the
// same file. With `keep` the result can be larger than width × height on one side, since
// CoverPicture does not crop.
util::Status ResizePictureFile(const std::filesystem::path& source,
                               const std::filesystem::path& target, int width, bool keep,
                               int height) {
  auto p = LoadPictureFile(source);
  if (!p) return util::Status::failure(p.error());
  return SavePictureFile(keep ? CoverPicture(*p, width, height) : StretchPicture(*p, width, height),
                         target);
}

util::Status CropPictureFile(const std::filesystem::path& source,
                             const std::filesystem::path& target, int width, int height) {
  auto p = LoadPictureFile(source);
  if (!p) return util::Status::failure(p.error());
  return SavePictureFile(CropPicture(*p, width, height), target);
}

}  // namespace torvan::integration
