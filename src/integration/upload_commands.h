#pragma once
// Uploads from the browser: the two commands that open the main page's upload dialog with their
// settings in the scratch list, and the dialog's completion, which puts the uploaded file in the
// application folder or its picture in an image control.

#include <cstddef>
#include <string>
#include <string_view>

#include "logic/run.h"

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::integration {

inline constexpr std::size_t kDefaultUploadLimit = 3145728;

// One of the main page's upload dialogs: its control's name, the text shown while the file
// travels, and what its completion does with the server's copy of the file.
struct UploadDialog {
  std::string_view control;
  std::string_view loading;
  void (*completed)(pages::PagesHost& host, const std::string& uploaded, const std::string& name);
};

// Opens the dialog (its control is created on the main page on first use) for one upload of at
// most `limit` bytes; `accept` filters the browser's file chooser.
void OpenUploadDialog(logic::Run& run, const UploadDialog& dialog, std::size_t limit,
                      std::string_view accept);

// Command: MyUpLoadFile(folder;fileName;message;limit)
// Arguments: folder - relative to the application folder; fileName - name to store under (empty:
//   the uploaded file's own name); message - alert after the upload; limit - largest size in
//   bytes (default 3145728) (all substituted)
// Effect: opens the upload dialog; the uploaded file is stored in the folder, never over an
//   existing file, and its extension becomes the share-list entry VYX_UploadFileExt.
void Cmd_MyUpLoadFile(logic::Run& run, std::string_view text);

// Command: MyUpLoadPictureFile(image;message;limit;extControl)
// Arguments: image - image control that receives the picture; message - alert after the upload;
//   limit - largest size in bytes (default 3145728); extControl - control that receives the
//   picture's extension (optional) (all substituted)
// Effect: opens the upload dialog; the uploaded picture is shown in the image control, whose hint,
//   @ShareValue[20], the extension control and VYX_UploadFileExt get its extension.
void Cmd_MyUpLoadPictureFile(logic::Run& run, std::string_view text);

// UniFileUpload1Completed: finishes the upload the scratch list describes with the uploaded file
// (`uploaded`, the server's copy, removed afterwards) sent under the browser's name `name`.
// Every refusal is told to the user in an alert; nothing is left half written.
void UniFileUpload1Completed(pages::PagesHost& host, const std::string& uploaded,
                             const std::string& name);

}  // namespace torvan::integration
