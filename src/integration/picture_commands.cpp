/*
 * Implements script commands that move pictures between image controls, files in the application
 * folder and blob fields. A command first gets the pages host and stops if there is none, then
 * reads its arguments and looks up the control. File paths go through InsideApp before they are
 * used, and a command ends when that gives no path. Wrong names in the script are reported with
 * run.Fail, while failed reads and writes are thrown as runtime errors.
 */
#include "integration/picture_commands.h"

#include <filesystem>
#include <stdexcept>

#include "controls/commands/command_common.h"
#include "controls/values.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "integration/app_files.h"
#include "pages/kinds.h"
#include "pages/names.h"
#include "util/new_file.h"
#include "util/paths.h"
#include "webui/controls.h"

namespace torvan::integration {

namespace fs = std::filesystem;

namespace {

// A prefix: the control's name is appended to it. The photo message below is used as it stands.
constexpr std::string_view kNoPictureControl = "没有找到上传图片控件 : ";
constexpr std::string_view kNoPhotoControl = "没有找到存放照片的控件，错误";

// Gives null both for a missing control and for one of another kind, so callers report the two
// cases with the same message.
webui::TUniImage* PictureControl(pages::PagesHost& host, logic::Run& run, std::string_view name) {
  return pages::AsKind<webui::TUniImage>(controls::detail::FindOnPage(host, run, name),
                                         pages::Kind::Picture);
}

}  // namespace

void Cmd_ReadPictureFile(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  const std::string folder = Backslashed(run.SubstitutedArg(1));
  const std::string file = run.SubstitutedArg(2);
  const std::string name = run.SubstitutedArg(3);
  webui::TUniImage* image = PictureControl(*host, run, name);
  if (image == nullptr) return run.Fail(std::string(kNoPictureControl) + name);
  const auto path = InsideApp(run, folder + file);
  if (!path) return;
  std::error_code ec;
  // The error_code overload does not throw, so a path that cannot be examined is reported as a
  // missing file.
  if (!fs::is_regular_file(*path, ec))
    return run.Fail("没有找到文件 : " + run.session().SystemPath + folder + file);
  auto bytes = util::ReadFile(*path);
  if (!bytes) throw std::runtime_error(bytes.error());
  // The extension is passed along with the bytes, dot included.
  controls::ShowPicture(*image, *bytes, path->extension().string());
}

void Cmd_MySavePictureToFile(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  const std::string name = run.SubstitutedArg(1);
  const std::string folderText = run.SubstitutedArg(2);
  std::string file = run.SubstitutedArg(3);
  const std::string message = run.SubstitutedArg(4);
  webui::TUniImage* image = PictureControl(*host, run, name);
  if (image == nullptr) return run.Fail(std::string(kNoPictureControl) + name);
  // Folder and file are joined without a separator, so an empty folder must become a lone
  // backslash: "a.jpg" then gives "\a.jpg".
  const std::string folder = folderText.empty() ? std::string("\\") : Backslashed(folderText);
  if (file.empty()) file = RandomFileName(*host, run.PageCount()) + ".jpg";
  const auto path = InsideApp(run, folder + file);
  if (!path) return;
  // Checked before the write, so a control without a picture leaves an existing file as it was.
  const std::optional<std::string> bytes = controls::PictureBytes(*image);
  if (!bytes) throw std::runtime_error("图片控件没有图片: " + name);
  if (util::Status s = util::ReplaceFile(*path, *bytes); !s) throw std::runtime_error(s.error);
  if (!message.empty()) run.host().ShowAlert(message);
}

void Cmd_GetImageToControl(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  const std::string name = run.SubstitutedArg(1);
  // These three arguments become parts of the SQL text, so the raw argument is taken and control
  // values are put in with ValueForm::Sql; the other arguments use SubstitutedArg.
  auto sqlArg = [&](int n) {
    std::string text = run.Arg(n);
    controls::ReplaceMyCreateControlValue(*host, text, run.PageCount(), controls::ValueForm::Sql);
    return text;
  };
  const std::string table = sqlArg(2);
  const std::string field = sqlArg(3);
  const std::string condition = sqlArg(4);
  std::string ext = run.SubstitutedArg(5);
  if (ext.empty()) ext = ".jpg";
  // Accepts the extension with or without its dot: "png" becomes ".png".
  if (!ext.starts_with('.')) ext.insert(ext.begin(), '.');
  // The work dataset lives for this command only.
  data::Dataset found;
  host->Data().ClientDataSetGetData(found,
                                    "Select " + field + " From " + table + " Where " + condition);
  // No match or several matches end the command silently. This comes before the control lookup, so
  // a wrong control name is reported only when exactly one record is found.
  if (found.recordCount() != 1) return;
  webui::Control* c = controls::detail::FindOnPage(*host, run, name);
  if (c == nullptr) return run.Fail(std::string(kNoPhotoControl));
  found.first();
  int index = found.fieldIndex(field);
  if (index < 0 && found.fieldCount() == 1) index = 0;  // an expression names the one field
  // A field that cannot be located, or is not binary, also ends the command without a message, and
  // the control keeps what it shows.
  if (index < 0 || found.fields()[static_cast<std::size_t>(index)].type != data::FieldType::Blob)
    return;
  const data::CellValue& cell = found.value(static_cast<std::size_t>(index));
  const std::string fileName = RandomFileName(*host, run.PageCount()) + ext;
  const auto path = InsideApp(run, "TEMP\\" + fileName);
  if (!path) return;
  // Called for its effect alone, and before the write because the new file goes into TEMP.
  TempFolder(run);
  // A cell that holds no blob still produces a file, with no bytes in it.
  if (util::Status s = util::WriteNewFile(*path, cell.isBlob() ? cell.blobBytes() : std::string());
      !s) {
    throw std::runtime_error(s.error);
  }
  // The two kinds take different addresses for the same file: Picture gets a path with backslashes
  // below the application folder, FixedPicture a web address starting with SystemUrl.
  if (pages::IsKind(c, pages::Kind::Picture)) {
    controls::SetMyCreateControlValue(*host, "\\TEMP\\" + fileName, *c);
  } else if (pages::IsKind(c, pages::Kind::FixedPicture)) {
    controls::SetMyCreateControlValue(*host, run.session().SystemUrl + "/TEMP/" + fileName, *c);
  } else {
    // The control can show neither form, so the file just written is removed. The error_code keeps
    // a failed removal from throwing and hiding the message below.
    std::error_code ec;
    fs::remove(*path, ec);
    run.Fail(std::string(kNoPhotoControl));
  }
}

void Cmd_IfImageEmpty(logic::Run& run, std::string_view) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  // The whole argument text is the name, so a semicolon in it does not separate anything.
  const std::string name(run.ArgText());
  webui::Control* c = controls::detail::FindOnPage(*host, run, name);
  if (c == nullptr) return run.Fail("没有找到图片控件" + name);
  // The script reads the control's hint from share value 20; an empty hint stands for no picture.
  run.session().SetShareValue(20, c->hint());
}

}  // namespace torvan::integration
