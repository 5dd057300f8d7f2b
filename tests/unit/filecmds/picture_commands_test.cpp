/*
 * Tests the commands that show a picture file in a control, save the shown picture to a file and
 * report whether a control holds one. The control's hint carries the extension and its url the
 * picture as base64 data, so most tests first load a file with ReadPictureFile and then save or
 * query what the control holds. Failures are checked by their text, to which the number of the
 * failing line is added.
 */
#include "integration/picture_commands.h"

#include <gtest/gtest.h>

#include "integration/picture.h"
#include "unit/filecmds/files_fixture.h"
#include "util/codec.h"
#include "webui/controls.h"

namespace torvan::integration {
namespace {

using namespace testing;

// A picture of 3 by 2 pixels with three colour bytes each, hence 3 * 2 * 3 = 18 bytes. The tests
// call this again to get the expected bytes, so the same picture must always encode to the same
// result.
std::string Png() {
  Picture p;
  p.width = 3;
  p.height = 2;
  p.rgb.assign(18, 200);
  return EncodePng(p);
}

class PictureCommands : public ::testing::Test {
 protected:
  webui::TUniImage& Img() { return f.As<webui::TUniImage>("Img"); }
  FilesFixture f;
};

TEST_F(PictureCommands, ReadPictureFileShowsTheFileAndLeavesIt) {
  WriteFile(f.App("UIPicture/logo.png"), Png());
  ASSERT_TRUE(f.Run({"ReadPictureFile(UIPicture;logo.png;Img)"}).Id);
  EXPECT_EQ(Img().hint(), ".png");
  EXPECT_EQ(Img().url(), "data:image/png;base64," + util::Base64EncodeBytes(Png()));
  EXPECT_TRUE(f.Exists("UIPicture/logo.png"));
}

TEST_F(PictureCommands, ReadPictureFileFailures) {
  WriteFile(f.App("UIPicture/logo.png"), Png());
  struct Case {
    std::string command, message;
  };
  // A control that doesn't exist and one of another kind (Folder is an edit) give the same
  // message. The missing file is named with backslashes after the folder's own path.
  for (const Case& c :
       {Case{"ReadPictureFile(UIPicture;logo.png;Nope)", "没有找到上传图片控件 : Nope"},
        Case{"ReadPictureFile(UIPicture;logo.png;Folder)", "没有找到上传图片控件 : Folder"},
        Case{"ReadPictureFile(UIPicture;gone.png;Img)",
             "没有找到文件 : " + f.dir.string() + "\\UIPicture\\gone.png"}}) {
    logic::RResult r = f.Run({c.command});
    EXPECT_FALSE(r.Id) << c.command;
    EXPECT_EQ(r.Info, c.message + ":1");  // the failing line's number follows
  }
  EXPECT_FALSE(f.Run({"ReadPictureFile(..;logo.png;Img)"}).Id);
  // None of the failed lines may have left a picture behind.
  EXPECT_EQ(Img().hint(), "");
}

TEST_F(PictureCommands, SavePictureKeepsTheFormatWhateverTheExtension) {
  WriteFile(f.App("UIPicture/logo.png"), Png());
  // The bytes are written as they were loaded: copy.jpg holds the PNG, not a converted picture.
  ASSERT_TRUE(f.Run({"ReadPictureFile(UIPicture;logo.png;Img)",
                     "MySavePictureToFile(Img;;copy.jpg;已保存)"})
                  .Id);
  // An empty folder is the application folder itself.
  EXPECT_EQ(ReadFile(f.App("copy.jpg")), Png());
  EXPECT_EQ(f.host.alerts, std::vector<std::string>{"已保存"});
}

TEST_F(PictureCommands, SavePictureWithoutANameTakesATemporaryJpgName) {
  WriteFile(f.App("UIPicture/logo.png"), Png());
  fs::create_directories(f.App("out"));
  // The third parameter, the file name, is empty, so the command makes up a name that begins with
  // the session's id.
  ASSERT_TRUE(
      f.Run({"ReadPictureFile(UIPicture;logo.png;Img)", "MySavePictureToFile(Img;out;;)"}).Id);
  std::vector<fs::path> saved(fs::directory_iterator(f.App("out")), fs::directory_iterator());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].extension(), ".jpg");
  EXPECT_TRUE(saved[0].filename().string().starts_with(f.host.env.session().id()));
  EXPECT_EQ(ReadFile(saved[0]), Png());
}

TEST_F(PictureCommands, SavePictureFailures) {
  EXPECT_EQ(f.Run({"MySavePictureToFile(Folder;;a.jpg;)"}).Info, "没有找到上传图片控件 : Folder:1");
  EXPECT_FALSE(f.Run({"MySavePictureToFile(Img;;a.jpg;)"}).Id);  // no picture shown
  WriteFile(f.App("UIPicture/logo.png"), Png());
  ASSERT_TRUE(f.Run({"ReadPictureFile(UIPicture;logo.png;Img)"}).Id);
  // A picture is loaded by now, so only the folder outside the application can make this line
  // fail.
  EXPECT_FALSE(f.Run({"MySavePictureToFile(Img;..\\..;a.jpg;)"}).Id);
  EXPECT_FALSE(f.Exists("a.jpg"));
}

TEST_F(PictureCommands, IfImageEmptyPutsTheExtensionIntoShareValue20) {
  // Starts from an old value to show that an empty control clears the share value instead of
  // leaving it alone.
  f.host.session.SetShareValue(20, "old");
  ASSERT_TRUE(f.Run({"IfImageEmpty(Img)"}).Id);
  EXPECT_EQ(f.host.session.ShareValue(20), "");
  WriteFile(f.App("UIPicture/logo.png"), Png());
  ASSERT_TRUE(f.Run({"ReadPictureFile(UIPicture;logo.png;Img)", "IfImageEmpty(Img)"}).Id);
  EXPECT_EQ(f.host.session.ShareValue(20), ".png");
  // This command takes its whole parameter text as the control's name, so the semicolon doesn't
  // split it and shows up in the message.
  logic::RResult r = f.Run({"IfImageEmpty(Nope;x)"});
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "没有找到图片控件Nope;x:1");
}

}  // namespace
}  // namespace torvan::integration
