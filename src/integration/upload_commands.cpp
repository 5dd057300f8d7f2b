/*
 * Carries an upload from the script command that requests it to a stored file or a displayed
 * picture. The command writes its settings into the session's UserList and opens the dialog; when
 * the upload completes, the control's callback runs the completion function, which reads the
 * settings back and branches on MyUpLoadFile_Type. The settings travel through that list alone, so
 * both sides must use the same keys, and a later command overwrites the keys it shares with an
 * earlier one.
 */
#include "integration/upload_commands.h"

#include <filesystem>

#include "controls/commands/command_common.h"
#include "controls/values.h"
#include "integration/app_files.h"
#include "integration/picture.h"
#include "logic/session_state.h"
#include "pages/kinds.h"
#include "pages/names.h"
#include "pages/pages_host.h"
#include "util/new_file.h"
#include "util/paths.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/session.h"
#include "webui/window.h"

namespace torvan::integration {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUploadControl = "UniFileUpload1";
constexpr std::string_view kTitle = "上传文件";

// Text that is no number, zero or negative gives the default: "5000" yields 5000, "0" yields
// 3145728.
std::size_t LimitOf(std::string_view text) {
  const auto n = util::TryStrToInt(text);
  return n && *n > 0 ? static_cast<std::size_t>(*n) : kDefaultUploadLimit;
}

}  // namespace

void OpenUploadDialog(logic::Run& run, const UploadDialog& dialog, std::size_t limit,
                      std::string_view accept) {
  pages::PagesHost* host = pages::PagesOrFail(run);
  if (host == nullptr) return;
  webui::WebSession* web = controls::detail::WebSessionOf(*host, run.PageCount());
  if (web == nullptr) return run.Fail(logic::NotAvailableMessage("uploads"));
  webui::Window& main = web->mainWindow();
  // The cast gives null both when no such component exists and when it is of another type; either
  // way a new control is made. Texts and callback are set only at creation, so a later dialog
  // reusing the control name keeps the first one's.
  auto* upload = dynamic_cast<webui::TUniFileUpload*>(main.findComponent(dialog.control));
  if (upload == nullptr) {
    upload = &main.create<webui::TUniFileUpload>();
    upload->setName(std::string(dialog.control));
    upload->setVisible(false);
    upload->setDialogTexts({"choose=浏览...", "noFile=请选择一个文件", "cancel=取消", "ok=上传",
                            "loading=" + std::string(dialog.loading), "error=上传错误"});
    // The session's host outlives its main window's controls.
    upload->onCompleted = [host, completed = dialog.completed](
                              webui::WebSession&, const std::string& path, const std::string& name) {
      // Only the host pointer and the function pointer are captured, because the dialog reference
      // need not outlive this call.
      completed(*host, path, name);
    };
  }
  upload->setMaxSize(limit);
  upload->setAccept(std::string(accept));
  upload->execute(kTitle);
}

namespace {

// Shared by both commands, so they use one control, and the type entry tells the completion which
// of them asked.
const UploadDialog kGeneralUpload{kUploadControl, "正在传送...请等待", &UniFileUpload1Completed};

// The extension of a file name with its dot ("" when it has none).
std::string ExtensionOf(const std::string& name) { return fs::path(name).extension().string(); }

void StoreFile(pages::PagesHost& host, logic::SessionState& s, const std::string& uploaded,
               const std::string& uploadedName) {
  const std::string folder = Backslashed(s.UserList.value("MyUpLoadFile_Dir"));
  std::string name = s.UserList.value("MyUpLoadFile_SaveFilename");
  if (name.empty()) name = uploadedName;
  // Published before the checks, so it is set even when storing is refused. It follows the final
  // name: a script name "report" gives an empty extension although the browser sent "a.pdf".
  s.ShareValueData.setValue("VYX_UploadFileExt", ExtensionOf(name));
  if (name.empty()) return host.Logic().ShowAlert("上传的文件不能保存: 没有文件名");
  // Folder and name are resolved together, since either may contain path parts.
  auto target = util::ResolveInside(s.SystemPath, folder + name);
  if (!target) return host.Logic().ShowAlert("上传的文件不能保存: " + target.error());
  if (util::Status st = util::CopyNewFile(uploaded, target->path); !st) {
    // An upload never replaces a file: the user learns that the name is taken.
    return host.Logic().ShowAlert(util::IsTargetExists(st) ? "文件已存在，没有保存: " + name
                                                           : "上传的文件不能保存: " + st.error);
  }
  const std::string info = s.UserList.value("MyUpLoadFile_ShowInfo");
  if (!info.empty()) host.Logic().ShowAlert(info);
}

void ShowUploadedPicture(pages::PagesHost& host, logic::SessionState& s,
                         const std::string& uploaded, const std::string& uploadedName) {
  // The page was saved when the command ran, because the completion has no run to ask.
  const int page = util::StrToIntDef(s.UserList.value("MyUpLoadFile_PageCount"), -2);
  webui::Control* c =
      pages::ReturnCreateControl(host.Pages(), s.UserList.value("MyUpLoadFile_Controlname"), page);
  auto* image = pages::AsKind<webui::TUniImage>(c, pages::Kind::Picture);
  // Ends without an alert; the caller still removes the uploaded copy.
  if (image == nullptr) return;
  auto bytes = util::ReadFile(uploaded);
  if (!bytes) return host.Logic().ShowAlert("上传错误: " + bytes.error());
  // Decoding serves only as a test: the result is dropped and the raw bytes go to the control.
  // Refusing here leaves the image and the share values unchanged.
  if (auto picture = DecodePicture(*bytes); !picture) {
    return host.Logic().ShowAlert("上传的文件不是图片: " + picture.error());
  }
  // Taken from the browser's file name, not from the content: PNG data sent as "a.jpg" gives
  // ".jpg".
  const std::string ext = ExtensionOf(uploadedName);
  controls::ShowPicture(*image, *bytes, ext);
  s.SetShareValue(20, ext);
  const std::string extControl = s.UserList.value("MyUpLoadFile_ExtControl");
  if (!extControl.empty()) controls::SetMyCreateControlValueEx(host, ext, extControl, page);
  s.ShareValueData.setValue("VYX_UploadFileExt", ext);
  const std::string info = s.UserList.value("MyUpLoadFile_ShowInfo");
  if (!info.empty()) host.Logic().ShowAlert(info);
}

}  // namespace

void Cmd_MyUpLoadFile(logic::Run& run, std::string_view) {
  util::TextList& list = run.session().UserList;
  list.setValue("MyUpLoadFile_Type", "MyUpLoadFile");
  list.setValue("MyUpLoadFile_Dir", run.SubstitutedArg(1));
  list.setValue("MyUpLoadFile_SaveFilename", run.SubstitutedArg(2));
  // Both commands use this key, so it is written even when empty; otherwise the previous upload's
  // message would appear.
  list.setValue("MyUpLoadFile_ShowInfo", run.SubstitutedArg(3));
  OpenUploadDialog(run, kGeneralUpload, LimitOf(run.SubstitutedArg(4)), "");
}

void Cmd_MyUpLoadPictureFile(logic::Run& run, std::string_view) {
  util::TextList& list = run.session().UserList;
  list.setValue("MyUpLoadFile_Type", "MyUpLoadPictureFile");
  list.setValue("MyUpLoadFile_Controlname", run.SubstitutedArg(1));
  list.setValue("MyUpLoadFile_ShowInfo", run.SubstitutedArg(2));
  list.setValue("MyUpLoadFile_PageCount", std::to_string(run.PageCount()));
  list.setValue("MyUpLoadFile_ExtControl", run.SubstitutedArg(4));
  OpenUploadDialog(run, kGeneralUpload, LimitOf(run.SubstitutedArg(3)), "image/*");
}

void UniFileUpload1Completed(pages::PagesHost& host, const std::string& uploaded,
                             const std::string& name) {
  logic::SessionState& s = host.Logic().Session();
  const std::string type = s.UserList.value("MyUpLoadFile_Type");
  // An unknown type matches neither branch, and the uploaded copy is still removed below.
  if (type == "MyUpLoadFile") StoreFile(host, s, uploaded, name);
  if (type == "MyUpLoadPictureFile") ShowUploadedPicture(host, s, uploaded, name);
  // The server's copy has served its purpose either way.
  std::error_code ec;
  fs::remove(uploaded, ec);
}

}  // namespace torvan::integration
