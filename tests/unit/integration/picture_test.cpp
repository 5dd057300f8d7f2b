#include "integration/picture.h"

#include <gtest/gtest.h>

namespace torvan::integration {
namespace {

Picture Gradient(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgb.resize(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* px = &p.rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      px[0] = static_cast<std::uint8_t>(x);
      px[1] = static_cast<std::uint8_t>(y);
      px[2] = 0;
    }
  return p;
}

TEST(Picture, JpegRoundTripKeepsTheSize) {
  auto bytes = EncodeJpeg(Gradient(400, 200));
  ASSERT_FALSE(bytes.empty());
  auto p = DecodePicture(bytes);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->width, 400);
  EXPECT_EQ(p->height, 200);
}

struct FitCase {
  int sw, sh, w, h;
  bool keep;
  int ew, eh;
};

class FitCases : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitCases, Sizes) {
  const auto& c = GetParam();
  Picture src = Gradient(c.sw, c.sh);
  Picture out = c.keep ? CoverPicture(src, c.w, c.h) : StretchPicture(src, c.w, c.h);
  EXPECT_EQ(out.width, c.ew);
  EXPECT_EQ(out.height, c.eh);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitCases,
                         ::testing::Values(FitCase{400, 200, 100, 100, true, 200, 100},
                                           FitCase{400, 200, 100, 100, false, 100, 100},
                                           FitCase{200, 400, 100, 100, true, 100, 200},
                                           FitCase{50, 50, 100, 100, true, 100, 100},
                                           FitCase{300, 200, 100, 100, true, 150, 100}));

TEST(Picture, CropTakesTopLeftAndPadsWhite) {
  Picture src = Gradient(20, 10);
  Picture c = CropPicture(src, 5, 15);
  ASSERT_EQ(c.width, 5);
  ASSERT_EQ(c.height, 15);
  EXPECT_EQ(c.rgb[(3 * 5 + 4) * 3 + 0], 4);  // x of the source pixel (4, 3)
  EXPECT_EQ(c.rgb[(3 * 5 + 4) * 3 + 1], 3);
  EXPECT_EQ(c.rgb[(12 * 5 + 1) * 3 + 0], 255);  // below the source: white
}

TEST(Picture, ScaleRepeatsPixelsWithoutMixingThemAndBmpKeepsThem) {
  Picture src = Gradient(3, 2);
  Picture out = ScalePicture(src, 7, 5);
  ASSERT_EQ(out.width, 7);
  ASSERT_EQ(out.height, 5);
  // Every pixel is one of the source's (x of 0..2, y of 0..1), never a blend.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const auto* px = &out.rgb[(static_cast<std::size_t>(y) * 7 + x) * 3];
      EXPECT_EQ(px[0], x * 3 / 7) << x << "," << y;
      EXPECT_EQ(px[1], y * 2 / 5) << x << "," << y;
    }
  auto bmp = EncodeBmp(out);
  ASSERT_TRUE(bmp.starts_with("BM"));
  auto back = DecodePicture(bmp);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->rgb, out.rgb);
}

TEST(Picture, JunkIsAnErrorNotACrash) {
  for (std::string junk : {std::string(), std::string("not a picture"), std::string("\xFF\xD8\xFF\xE0", 4),
                           std::string(1000, '\x89')}) {
    auto p = DecodePicture(junk);
    EXPECT_FALSE(p);
  }
}

}  // namespace
}  // namespace torvan::integration
