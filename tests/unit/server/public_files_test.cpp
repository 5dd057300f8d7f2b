/*
 * Checks by path text alone which files may be served, with one list of refused paths and one of
 * served paths.
 */
#include "server/public_files.h"

#include <gtest/gtest.h>

namespace torvan::server {
namespace {

TEST(PublicFiles, CacheFilesAndTempFilesOtherThanPicturesAreNeverServed) {
  // Letter case, doubled slashes, dot segments and backslashes must not change the answer. A
  // picture in TEMP passes only directly in that folder and by its last extension, so a/b.png and
  // x.png.zuvp are refused.
  for (const char* refused :
       {"SRC/demo/VYX_APP_Info.txt", "src/demo/vyx_app_info.TXT", "SRC/other/VYX_APP_INFO.txt",
        "SRC/demo/TEMP/MainPage.zuvp", "SRC/demo/temp/error.html", "SRC/demo/Temp",
        "SRC/demo/TEMP/a/b.txt", "SRC//demo/VYX_APP_Info.txt", "./SRC/demo/./VYX_APP_Info.txt",
        "SRC/demo/UIPicture/../VYX_APP_Info.txt", "SRC\\demo\\VYX_APP_Info.txt",
        "SRC/demo/TEMP/a/b.png", "SRC/demo/TEMP/x.png.zuvp", "SRC/demo/TEMP/png", "SRC/demo/TEMP/.txt"})
    EXPECT_FALSE(PublicFileAllowed(refused)) << refused;
  // Depth decides: the same names one level higher or lower than SRC/demo are ordinary files.
  for (const char* served :
       {"SRC/demo/UIPicture/logo.png", "SRC/demo/Report/r.html", "SRC/demo/UIPicture/TEMP",
        "SRC/demo/UIPicture/VYX_APP_Info.txt", "VYX_APP_Info.txt", "SRC/VYX_APP_Info.txt",
        "other/demo/TEMP/x", "SRC/demo/VYX_APP_Info.txt.png", "jquery.js",
        // Pictures the runtime writes into TEMP for a page (QR codes, pictures from records).
        "SRC/demo/TEMP/EWM_BDF.BMP", "SRC/demo/temp/x.jpg", "SRC/demo/TEMP/a.png"})
    EXPECT_TRUE(PublicFileAllowed(served)) << served;
}

}  // namespace
}  // namespace torvan::server
