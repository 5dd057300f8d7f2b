// GetImageToControl against a real data server.
#include <gtest/gtest.h>

#include "integration/file_commands.h"
#include "unit/datacmds/datacmds_fixture.h"
#include "util/codec.h"

namespace torvan::integration {
namespace {

using datacmds::testing::Edit;
using datacmds::testing::Picture;
using datacmds::testing::Start;
namespace fs = std::filesystem;

// Gives each test a table with a Name and a binary Photo column, plus helpers that insert a record
// and write the script line. The condition in that line decides how many records match, and the
// command acts only on exactly one.
class ImageField : public datacmds::testing::DataCommandsTest {
 protected:
  ImageField() {
    // The command table is shared by the tests of the process. A static local is initialised once,
    // so the file commands are bound for the first test only.
    static const bool bound = [] {
      BindFileCommands(datacmds::testing::TestCommands());
      return true;
    }();
    (void)bound;
    // The test's own name becomes part of the table name, so records of one test can't change the
    // record count in another.
    table = std::string("pics_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    DefineTable(table, "Name nvarchar(20) null, Photo image null",
                {"Name--nvarchar(20)", "Photo--image1"});
  }
  // The name is put between quotes unchanged, so pass plain words without an apostrophe. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  void Insert(const std::string& name, const std::string& bytes) {
    ASSERT_EQ(host.data.InsertOneRecord_HaveStream(table, "Name", "'" + name + "'", "Photo", "",
                                                   bytes, ""),
              "OK");
  }
  // For example Script("Img", "Name='a'", "png") gives
  // GetImageToControl(Img;table;Photo;Name='a';png), with the test's table name in second place.
  std::string Script(const std::string& control, const std::string& condition,
                     const std::string& ext, const std::string& field = "Photo") {
    return "GetImageToControl(" + control + ";" + table + ";" + field + ";" + condition + ";" +
           ext + ")";
  }
  std::string table;
  // The eight-byte PNG signature and 40 filler bytes: enough to be recognised by its start, but
  // not a picture that could be decoded.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\x01');
};

TEST_F(ImageField, OneRecordShowsThePictureInAPictureControl) {
  ASSERT_TRUE(Build({Picture("Img"), Edit("Who")}));
  Insert("a", png);
  As<webui::TUniEdit>("Who").setText("a");
  // @Who is replaced by the edit's text inside the condition. The extension is given without a
  // dot, and the hint must still read ".png".
  ASSERT_TRUE(RunScript({Script("Img", "Name='@Who'", "png")}).Id);
  auto& img = As<webui::TUniImage>("Img");
  EXPECT_EQ(img.hint(), ".png");
  EXPECT_EQ(img.url(), "data:image/png;base64," + util::Base64EncodeBytes(png));
  EXPECT_EQ(TempFileCount(), 0u);  // the picture travels in the page, its file went
}

TEST_F(ImageField, APictureByWebAddressGetsTheTemporaryFilesAddress) {
  ASSERT_TRUE(Build({{"Web", Start({{3, "17"}, {4, "100"}, {5, "100"}}), {}}}));
  Insert("a", png);
  ASSERT_TRUE(RunScript({Script("Web", "Name='a'", "")}).Id);
  std::vector<fs::path> files(fs::directory_iterator(dir.path() / "TEMP"), fs::directory_iterator());
  ASSERT_EQ(files.size(), 1u);
  // The extension parameter was empty, so the file is called .jpg although its bytes are a PNG.
  EXPECT_EQ(files[0].extension(), ".jpg");
  EXPECT_EQ(controls::ReturnCreateControlValue(host, "Web", kPage),
            "http://h/app/TEMP/" + files[0].filename().string());
  std::ifstream in(files[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), png);
}

TEST_F(ImageField, NotExactlyOneRecordOrNoBinaryFieldDoesNothing) {
  ASSERT_TRUE(Build({Picture("Img")}));
  Insert("a", png);
  Insert("a", png);
  // In turn: two matching records, none, an unknown control, and a field that isn't binary. The
  // unknown control is no error here because two records match, so the command stops before it
  // looks for the control. TORVANBH=1 narrows the last case to one record, which leaves the field
  // as the only reason.
  for (const std::string& line : {Script("Img", "Name='a'", ".png"), Script("Img", "Name='z'", ".png"),
                                  Script("Nope", "Name='a'", ".png"),
                                  Script("Img", "Name='a' AND TORVANBH=1", ".png", "Name")}) {
    logic::RResult r = RunScript({line});
    EXPECT_TRUE(r.Id) << line << ": " << r.Info;
  }
  EXPECT_EQ(As<webui::TUniImage>("Img").hint(), "");
  EXPECT_TRUE(host.alerts.empty());
  EXPECT_EQ(TempFileCount(), 0u);
}

TEST_F(ImageField, AMissingOrOtherControlFails) {
  ASSERT_TRUE(Build({Edit("Who")}));
  Insert("a", png);
  // One record matches this time, so the control is looked up. "Nope" doesn't exist and "Who" is
  // an edit; both give the same message.
  for (const char* control : {"Nope", "Who"}) {
    logic::RResult r = RunScript({Script(control, "Name='a'", "")});
    EXPECT_FALSE(r.Id);
    EXPECT_EQ(r.Info, "没有找到存放照片的控件，错误:1") << control;
  }
  EXPECT_EQ(TempFileCount(), 0u);
}

}  // namespace
}  // namespace torvan::integration
