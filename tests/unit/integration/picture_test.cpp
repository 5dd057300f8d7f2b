/*
 * Checks decoding, encoding, resizing and cropping of RGB pictures, in memory and through files.
 * Test pictures come from Gradient, whose pixels record their own coordinates, so a test can tell
 * which source pixel arrived where. Rows follow one another from the top with three bytes a pixel,
 * so pixel (x, y) starts at (y * width + x) * 3. Exact pixels are compared only in memory or after
 * PNG and BMP; JPEG is lossy, so its tests look at sizes.
 */
#include "integration/picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "util/paths.h"

namespace torvan::integration {
namespace {

// Red holds x, green holds y and blue is 0. The values are cut to eight bits, so x = 300 is stored
// as 44 and a coordinate is unique only up to 255.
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

// The source is sw by sh, the wanted box w by h, and the expected result ew by eh; keep asks for
// the aspect ratio to be preserved.
struct FitCase {
  int sw, sh, w, h;
  bool keep;
  int ew, eh;
};

class FitCases : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitCases, Sizes) {
  const auto& c = GetParam();
  Picture src = Gradient(c.sw, c.sh);
  // Covering scales by the larger of the two ratios, so the result fills the box and may exceed it
  // on one side: 400x200 for a 100x100 box has ratios 0.25 and 0.5 and becomes 200x100. Stretching
  // gives exactly the box.
  Picture out = c.keep ? CoverPicture(src, c.w, c.h) : StretchPicture(src, c.w, c.h);
  EXPECT_EQ(out.width, c.ew);
  EXPECT_EQ(out.height, c.eh);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitCases,
                         ::testing::Values(FitCase{400, 200, 100, 100, true, 200, 100},
                                           FitCase{400, 200, 100, 100, false, 100, 100},
                                           FitCase{200, 400, 100, 100, true, 100, 200},
                                           FitCase{50, 50, 100, 100, true, 100, 100},
                                           FitCase{300, 200, 100, 100, true, 150, 100},
                                           // 2.5 and 3.5 pixels: halves go to the even side.
                                           FitCase{5, 4, 2, 2, true, 2, 2},
                                           FitCase{7, 4, 2, 2, true, 4, 2}));

TEST(Picture, StretchRepeatsAndDropsPixelsWithoutSmoothing) {
  Picture src = Gradient(4, 1);
  // Red becomes 0, 80, 160 and 240, steps wide enough for a blended value to stand out.
  for (int x = 0; x < 4; ++x) src.rgb[static_cast<std::size_t>(x) * 3] = static_cast<std::uint8_t>(x * 80);
  Picture up = StretchPicture(src, 8, 2);
  // Each source column appears twice: x / 2 sends 0 and 1 to column 0, and 6 and 7 to column 3.
  // The single source row fills both rows.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(up.rgb[(static_cast<std::size_t>(y) * 8 + x) * 3], (x / 2) * 80) << x << "," << y;
  // Halving keeps columns 0 and 2 and drops the others, hence 0 and 160.
  Picture down = StretchPicture(src, 2, 1);
  EXPECT_EQ(down.rgb[0], 0);
  EXPECT_EQ(down.rgb[3], 160);
}

class PictureFiles : public ::testing::Test {
 protected:
  PictureFiles() : dir(std::filesystem::temp_directory_path() / ("torvan-pic-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir);
  }
  ~PictureFiles() override { std::filesystem::remove_all(dir); }
  // EXPECT does not leave the function, so each failure has a fallback: an unreadable file is
  // decoded as an empty string, and a failed decode returns an empty picture.
  Picture Load(const std::string& name) {
    auto bytes = util::ReadFile(dir / name);
    EXPECT_TRUE(bytes) << bytes.error();
    auto p = DecodePicture(bytes ? *bytes : std::string());
    EXPECT_TRUE(p) << p.error();
    return p ? *p : Picture{};
  }
  std::filesystem::path dir;
};

TEST_F(PictureFiles, ResizeKeepsTheAspectOrStretchesAndSavesABitmap) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is read below.
  std::ofstream(dir / "src.jpg", std::ios::binary) << EncodeJpeg(Gradient(400, 200));
  ASSERT_TRUE(ResizePictureFile(dir / "src.jpg", dir / "keep.bmp", 100, true, 100).ok());
  ASSERT_TRUE(ResizePictureFile(dir / "src.jpg", dir / "exact.bmp", 100, false, 100).ok());
  Picture keep = Load("keep.bmp"), exact = Load("exact.bmp");
  EXPECT_EQ(std::pair(keep.width, keep.height), std::pair(200, 100));
  EXPECT_EQ(std::pair(exact.width, exact.height), std::pair(100, 100));
  EXPECT_EQ(util::ReadFile(dir / "keep.bmp")->substr(0, 2), "BM");
}

TEST_F(PictureFiles, CropKeepsTheTopLeftPixels) {
  std::ofstream(dir / "src.png", std::ios::binary) << EncodePng(Gradient(40, 30));
  ASSERT_TRUE(CropPictureFile(dir / "src.png", dir / "cut.png", 10, 5).ok());
  Picture cut = Load("cut.png");
  ASSERT_EQ(std::pair(cut.width, cut.height), std::pair(10, 5));
  // Row 4, column 9 is the last pixel of the 10 by 5 cut, so an error in the row length would show
  // here.
  EXPECT_EQ(cut.rgb[(4 * 10 + 9) * 3 + 0], 9);  // the source pixel (9, 4), unchanged (PNG)
  EXPECT_EQ(cut.rgb[(4 * 10 + 9) * 3 + 1], 4);
}

TEST_F(PictureFiles, AFileThatIsNoPictureIsAnErrorAndWritesNothing) {
  std::ofstream(dir / "junk.jpg", std::ios::binary) << "junk";
  // One source holds junk and the other does not exist; in both cases the target must not be
  // created.
  EXPECT_FALSE(ResizePictureFile(dir / "junk.jpg", dir / "out.bmp", 10, true, 10).ok());
  EXPECT_FALSE(CropPictureFile(dir / "missing.jpg", dir / "out.bmp", 10, 10).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp"));
}

TEST(Picture, CropTakesTopLeftAndPadsWhite) {
  Picture src = Gradient(20, 10);
  // The crop is narrower than the source but taller: columns 5 to 19 are lost, and rows 10 to 14
  // have no source pixels.
  Picture c = CropPicture(src, 5, 15);
  ASSERT_EQ(c.width, 5);
  ASSERT_EQ(c.height, 15);
  EXPECT_EQ(c.rgb[(3 * 5 + 4) * 3 + 0], 4);  // x of the source pixel (4, 3)
  EXPECT_EQ(c.rgb[(3 * 5 + 4) * 3 + 1], 3);
  EXPECT_EQ(c.rgb[(12 * 5 + 1) * 3 + 0], 255);  // below the source: white
}

TEST(Picture, AStretchedBmpKeepsThePixelsUnmixed) {
  Picture src = Gradient(3, 2);
  Picture out = StretchPicture(src, 7, 5);
  ASSERT_EQ(out.width, 7);
  ASSERT_EQ(out.height, 5);
  // Every pixel is one of the source's (x of 0..2, y of 0..1), never a blend.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const auto* px = &out.rgb[(static_cast<std::size_t>(y) * 7 + x) * 3];
      // Integer division picks the source column: x from 0 to 6 gives 0, 0, 0, 1, 1, 2, 2. Rows
      // work the same way, giving 0, 0, 0, 1, 1.
      EXPECT_EQ(px[0], x * 3 / 7) << x << "," << y;
      EXPECT_EQ(px[1], y * 2 / 5) << x << "," << y;
    }
  // In a 24-bit BMP a row of 7 pixels takes 21 bytes and is padded to 24, so a width like this
  // also tests the padding.
  auto bmp = EncodeBmp(out);
  ASSERT_TRUE(bmp.starts_with("BM"));
  auto back = DecodePicture(bmp);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->rgb, out.rgb);
}

TEST(Picture, JunkIsAnErrorNotACrash) {
  // The inputs are nothing at all, plain text, the opening bytes of a JPEG with nothing behind
  // them, and a long run of one byte.
  for (std::string junk : {std::string(), std::string("not a picture"), std::string("\xFF\xD8\xFF\xE0", 4),
                           std::string(1000, '\x89')}) {
    auto p = DecodePicture(junk);
    EXPECT_FALSE(p);
  }
}

}  // namespace
}  // namespace torvan::integration
