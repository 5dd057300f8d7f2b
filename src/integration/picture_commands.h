#pragma once
// Pictures between image controls, picture files of the application folder and binary fields of
// the application's database.

#include <string_view>

#include "logic/run.h"

namespace torvan::integration {

// Command: ReadPictureFile(folder;fileName;image)
// Arguments: folder - relative to the application folder; fileName; image - an image control of
//   kind 2 (all substituted)
// Effect: shows the picture file in the image control; fails with "没有找到上传图片控件 : " +
//   name for a missing or other control and "没有找到文件 : " + path for a missing file.
void Cmd_ReadPictureFile(logic::Run& run, std::string_view text);

// Command: MySavePictureToFile(image;folder;fileName;message)
// Arguments: image - an image control of kind 2; folder - relative to the application folder
//   (empty: the folder itself); fileName - default a temporary name + ".jpg"; message - alert
//   afterwards (all substituted)
// Effect: saves the control's picture in its own format (the extension does not convert it).
void Cmd_MySavePictureToFile(logic::Run& run, std::string_view text);

// Command: GetImageToControl(image;table;field;condition;extension)
// Arguments: image - an image control of kind 2 or 17; table, field, condition - the record
//   read; extension - the picture's file extension (default ".jpg") (all substituted)
// Effect: when exactly one record matches and the field is binary, its picture goes to a
//   temporary file and the control shows it (kind 17: by its web address).
void Cmd_GetImageToControl(logic::Run& run, std::string_view text);

// Command: IfImageEmpty(image)
// Arguments: image - the whole argument text names the control (not split, not substituted)
// Effect: @ShareValue[20] := the control's picture extension (empty when it shows none); fails
//   with "没有找到图片控件" + name for a missing control.
void Cmd_IfImageEmpty(logic::Run& run, std::string_view text);

}  // namespace torvan::integration
