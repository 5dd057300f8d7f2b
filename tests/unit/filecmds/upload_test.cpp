/*
 * Runs the upload commands as script text and plays the browser's part, checking what ends up
 * stored and what the user is told. A command leaves an upload dialog in the main window; Send
 * then hands a temporary copy of some bytes to that dialog through the session. Results are read
 * from the application folder, the host's alerts, the session's value lists and the operations
 * queued for the browser. A command must run before Dialog or Send is used, because the dialog is
 * looked up by its component name.
 */
#include "integration/upload_commands.h"

#include <gtest/gtest.h>

#include "integration/picture.h"
#include "unit/filecmds/files_fixture.h"
#include "webui/controls.h"
#include "webui/window.h"

namespace torvan::integration {
namespace {

using namespace testing;

// Each byte is 90, so the picture is plain grey. The cast comes first so that the whole product is
// computed in size_t: 4 by 3 pixels need 36 bytes.
std::string Png(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgb.assign(static_cast<std::size_t>(w) * h * 3, 90);
  return EncodePng(p);
}

class Uploads : public ::testing::Test {
 protected:
  webui::TUniFileUpload& Dialog() {
    // The cast gives null for a component of another class as well as for a missing one, and the
    // throw stops the test before null is used.
    auto* u = dynamic_cast<webui::TUniFileUpload*>(
        f.host.env.mainWindow().findComponent("UniFileUpload1"));
    if (u == nullptr) throw std::runtime_error("no upload dialog");
    return *u;
  }
  // The browser sends `bytes` under `name`: the web layer's copy goes to the dialog's handler.
  fs::path Send(const std::string& name, const std::string& bytes) {
    // The counter gives each upload of a test its own copy, upload1, then upload2, so one send
    // cannot disturb the file of another.
    const fs::path copy = f.dir / ("upload" + std::to_string(++uploads_));
    WriteFile(copy, bytes);
    // The client's name travels apart from the path of the copy, so a test can send a name full of
    // path tricks while the bytes lie in an ordinary file.
    f.host.env.session().handleUpload(Dialog().number(), copy.string(), name, bytes.size(), nullptr);
    return copy;
  }
  // Counts files and subfolders directly in the folder, without descending. The iterator throws
  // when the folder does not exist, so a test creates it first.
  std::size_t FilesIn(const std::string& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(f.App(folder)), fs::directory_iterator()));
  }
  FilesFixture f;
  int uploads_ = 0;
};

TEST_F(Uploads, FileUploadOpensTheDialogWithItsLimitAndStoresUnderTheGivenName) {
  fs::create_directories(f.App("docs"));
  // Discards what was queued earlier, so the dump below holds only what the command produced.
  f.host.env.takeOps();
  ASSERT_TRUE(f.Run({"MyUpLoadFile(docs;saved.txt;上传成功;100)"}).Id);
  const std::string ops = f.host.env.takeOps().dump();
  EXPECT_NE(ops.find("\"upload\""), std::string::npos) << ops;
  EXPECT_NE(ops.find("上传文件"), std::string::npos) << ops;
  EXPECT_NE(ops.find("\"ok\":\"上传\""), std::string::npos) << ops;
  EXPECT_NE(ops.find("\"choose\":\"浏览...\""), std::string::npos) << ops;
  EXPECT_EQ(Dialog().maxSize(), 100u);
  EXPECT_EQ(f.host.session.UserList.value("MyUpLoadFile_Type"), "MyUpLoadFile");
  EXPECT_EQ(f.host.session.UserList.value("MyUpLoadFile_Dir"), "docs");

  // The sent name ends in .csv but the file is stored as saved.txt, so the .txt expected below
  // shows that the extension comes from the stored name.
  const fs::path copy = Send("original.csv", "a,b");
  EXPECT_EQ(ReadFile(f.App("docs/saved.txt")), "a,b");
  EXPECT_EQ(f.host.session.ShareValueData.value("VYX_UploadFileExt"), ".txt");
  EXPECT_EQ(f.host.alerts, std::vector<std::string>{"上传成功"});
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(Uploads, LimitThatIsNotANumberIsTheDefault) {
  // The limit is the fourth argument here and the third in MyUpLoadPictureFile. Neither a word nor
  // a negative number is taken as a limit.
  ASSERT_TRUE(f.Run({"MyUpLoadFile(;;;many)"}).Id);
  EXPECT_EQ(Dialog().maxSize(), kDefaultUploadLimit);
  ASSERT_TRUE(f.Run({"MyUpLoadPictureFile(Img;;-5;)"}).Id);
  EXPECT_EQ(Dialog().maxSize(), kDefaultUploadLimit);
}

TEST_F(Uploads, EmptyNameKeepsTheUploadedNameAndASecondUploadNeverOverwrites) {
  // The folder argument is a single backslash, which stands for the application folder itself: the
  // file is found there as photo.dat.
  ASSERT_TRUE(f.Run({"MyUpLoadFile(\\;;ok;)"}).Id);
  Send("photo.dat", "first");
  Send("photo.dat", "second");
  EXPECT_EQ(ReadFile(f.App("photo.dat")), "first");
  ASSERT_EQ(f.host.alerts.size(), 2u);
  EXPECT_EQ(f.host.alerts[0], "ok");
  EXPECT_NE(f.host.alerts[1].find("文件已存在"), std::string::npos) << f.host.alerts[1];
  // No part file or second copy beside it.
  EXPECT_EQ(f.host.session.ShareValueData.value("VYX_UploadFileExt"), ".dat");
  for (const auto& e : fs::directory_iterator(f.dir))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

TEST_F(Uploads, TooLargeUploadIsToldAndLeavesNothing) {
  fs::create_directories(f.App("in"));
  // The limit is 4 bytes and the upload has 5, so one byte too many is enough for a refusal.
  ASSERT_TRUE(f.Run({"MyUpLoadFile(in;;ok;4)"}).Id);
  Send("big.txt", "12345");
  EXPECT_EQ(FilesIn("in"), 0u);
  // The refusal reaches the browser among the queued operations, not through the host's alerts,
  // which stay empty.
  const std::string ops = f.host.env.takeOps().dump();
  EXPECT_NE(ops.find("too large (limit 4 bytes)"), std::string::npos) << ops;
  EXPECT_NE(ops.find("上传错误"), std::string::npos) << ops;
  EXPECT_TRUE(f.host.alerts.empty());
}

TEST_F(Uploads, HostileUploadNamesAreRefusedAndNothingLeavesTheFolder) {
  fs::create_directories(f.App("in"));
  // A real folder beside the fixture's own, so that a name climbing out would find a place to
  // write and the test would notice the file.
  const fs::path outside = f.dir.parent_path() / (f.dir.filename().string() + "-up");
  fs::create_directories(outside);
  // Through this link even a name without ".." leads out of the folder, so checking the text of
  // the name is not enough to pass.
  fs::create_symlink(outside, f.App("in/link"));
  const std::string out = outside.filename().string();
  ASSERT_TRUE(f.Run({"MyUpLoadFile(in;;ok;)"}).Id);
  // The empty name is refused as well, since the command gives no file name to use in its place.
  for (const std::string& name : {"..\\..\\" + out + "\\evil.txt", "a\\..\\..\\..\\" + out + "\\evil.txt",
                                  std::string("C:evil.txt"), std::string("\\\\host\\s\\evil.txt"),
                                  std::string("link\\evil.txt"), std::string("../../evil.txt"),
                                  std::string()}) {
    // Cleared for each name, so the count of one below belongs to this upload alone.
    f.host.alerts.clear();
    Send(name, "x");
    ASSERT_EQ(f.host.alerts.size(), 1u) << name;
    EXPECT_NE(f.host.alerts[0].find("不能保存"), std::string::npos) << name << f.host.alerts[0];
  }
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(f.dir.parent_path() / "evil.txt"));
  // The folder lies beside f.dir, not inside it, so the test removes it itself.
  fs::remove_all(outside);
}

TEST_F(Uploads, PictureUploadShowsThePictureAndHandsOnItsExtension) {
  // The arguments are the image control, the success text, an empty limit and the control that
  // receives the extension.
  ASSERT_TRUE(f.Run({"MyUpLoadPictureFile(Img;已上传;;Ext)"}).Id);
  EXPECT_EQ(f.host.session.UserList.value("MyUpLoadFile_PageCount"), "1");
  const std::string png = Png(4, 3);
  Send("shot.png", png);
  auto& img = f.As<webui::TUniImage>("Img");
  EXPECT_EQ(img.hint(), ".png");
  EXPECT_TRUE(img.url().starts_with("data:image/png;base64,")) << img.url().substr(0, 40);
  EXPECT_EQ(f.host.session.ShareValue(20), ".png");
  EXPECT_EQ(f.As<webui::TUniEdit>("Ext").text(), ".png");
  EXPECT_EQ(f.host.session.ShareValueData.value("VYX_UploadFileExt"), ".png");
  EXPECT_EQ(f.host.alerts, std::vector<std::string>{"已上传"});
}

TEST_F(Uploads, UploadThatIsNotAPictureIsToldAndChangesNothing) {
  ASSERT_TRUE(f.Run({"MyUpLoadPictureFile(Img;已上传;;Ext)"}).Id);
  // The name claims a JPEG, so the refusal must come from the content. The copy is removed on this
  // path too.
  const fs::path copy = Send("fake.jpg", "not a picture at all");
  EXPECT_EQ(f.As<webui::TUniImage>("Img").hint(), "");
  EXPECT_EQ(f.host.session.ShareValue(20), "");
  ASSERT_EQ(f.host.alerts.size(), 1u);
  EXPECT_NE(f.host.alerts[0].find("不是图片"), std::string::npos) << f.host.alerts[0];
  EXPECT_FALSE(fs::exists(copy));
}

}  // namespace
}  // namespace torvan::integration
