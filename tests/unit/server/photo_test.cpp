/*
 * Feeds generated single-colour JPEGs to ProcessPhoto and compares the decoded sizes; only the
 * unchanged case compares bytes. The optional pairs are a cut size and then a fit size, and the
 * flag chooses between keeping proportions and stretching.
 */
#include "server/photo.h"

#include <gtest/gtest.h>

#include "integration/picture.h"

namespace torvan::server {
namespace {

std::string Jpeg(int w, int h) {
  integration::Picture p;
  p.width = w;
  p.height = h;
  // Three bytes per pixel; the cast comes first so that the product is computed as size_t.
  p.rgb.assign(static_cast<std::size_t>(w) * h * 3, 128);
  return integration::EncodeJpeg(p);
}

std::pair<int, int> SizeOf(const std::string& jpeg) {
  auto p = integration::DecodePicture(jpeg);
  return p ? std::pair{p->width, p->height} : std::pair{0, 0};
}

TEST(Photo, UnchangedWithoutCutOrFit) {
  std::string in = Jpeg(400, 200);
  EXPECT_EQ(ProcessPhoto(in, std::nullopt, std::nullopt, false), in);
}

TEST(Photo, FitKeepsProportionsOrStretches) {
  std::string in = Jpeg(400, 200);
  // Keeping proportions covers the box: the larger of 100/400 and 100/200 is 0.5, giving 200x100.
  EXPECT_EQ(SizeOf(ProcessPhoto(in, std::nullopt, std::pair{100, 100}, true)), std::pair(200, 100));
  EXPECT_EQ(SizeOf(ProcessPhoto(in, std::nullopt, std::pair{100, 100}, false)), std::pair(100, 100));
  EXPECT_EQ(SizeOf(ProcessPhoto(in, std::pair{50, 60}, std::nullopt, false)), std::pair(50, 60));
  // The cut comes first: 300x100 is then scaled by 30/100 to 90x30.
  EXPECT_EQ(SizeOf(ProcessPhoto(in, std::pair{300, 100}, std::pair{30, 30}, true)), std::pair(90, 30));
}

TEST(Photo, JunkIsAnError) {
  EXPECT_THROW(ProcessPhoto("junk", std::pair{10, 10}, std::nullopt, false), std::runtime_error);
}

}  // namespace
}  // namespace torvan::server
