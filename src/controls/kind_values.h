#pragma once
// The value functions of the kind table (not part of the layer's interface: callers use
// ControlValue, SetMyCreateControlValue and ClearCreateControlValue of values.h). Each raises
// std::runtime_error for a control whose class does not fit its kind.

#include <string>

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::webui {
class Control;
}  // namespace torvan::webui

namespace torvan::controls::kind_values {

using pages::PagesHost;
using webui::Control;

// Reading.
std::string ReadEdit(PagesHost& host, Control& c);        // text, cut by ReturnValueCh/Col
std::string ReadPicture(PagesHost& host, Control& c);     // saved to TEMP; its relative path
std::string ReadComboBox(PagesHost& host, Control& c);    // text, cut by ReturnValueCh/Col
std::string ReadMemo(PagesHost& host, Control& c);        // every line followed by CR LF
std::string ReadDateTime(PagesHost& host, Control& c);    // "yyyy-MM-dd HH:mm:ss"
std::string ReadDate(PagesHost& host, Control& c);        // "yyyy-MM-dd"
std::string ReadTime(PagesHost& host, Control& c);        // "HH:mm:ss"
std::string ReadLabel(PagesHost& host, Control& c);       // caption
std::string ReadButton(PagesHost& host, Control& c);      // caption of any of its classes
std::string ReadListBox(PagesHost& host, Control& c);     // selected item, or empty
std::string ReadCheckBox(PagesHost& host, Control& c);    // "1" or "0"
std::string ReadProgress(PagesHost& host, Control& c);    // position
std::string ReadPictureUrl(PagesHost& host, Control& c);  // picture address
std::string ReadRadio(PagesHost& host, Control& c);       // "1" or "0"
std::string ReadPanel(PagesHost& host, Control& c);       // caption (a simple panel has none)
std::string ReadNumberEdit(PagesHost& host, Control& c);  // text

// Writing.
void WriteEdit(PagesHost& host, Control& c, const std::string& v);         // text
void WritePicture(PagesHost& host, Control& c, const std::string& v);      // loads a file
void WriteComboBox(PagesHost& host, Control& c, const std::string& v);     // text
void WriteMemo(PagesHost& host, Control& c, const std::string& v);         // a new last line
void WritePicker(PagesHost& host, Control& c, const std::string& v);       // by its kind 5/6/7
void WriteLabel(PagesHost& host, Control& c, const std::string& v);        // text or a link
void WriteButton(PagesHost& host, Control& c, const std::string& v);       // caption or glyph
void WriteMusicButton(PagesHost& host, Control& c, const std::string& v);  // same; image: none
void WritePictureUrl(PagesHost& host, Control& c, const std::string& v);   // picture address
void WriteListBox(PagesHost& host, Control& c, const std::string& v);      // a new last item
void WriteCheckBox(PagesHost& host, Control& c, const std::string& v);     // checked when "1"
void WriteRadio(PagesHost& host, Control& c, const std::string& v);        // checked when "1"
void WritePanel(PagesHost& host, Control& c, const std::string& v);        // caption
void WriteFrame(PagesHost& host, Control& c, const std::string& v);        // address or HTML
void WriteNumberEdit(PagesHost& host, Control& c, const std::string& v);   // text
void WriteProgress(PagesHost& host, Control& c, const std::string& v);     // position or min

// Clearing.
void ClearEdit(PagesHost& host, Control& c);
void ClearPicture(PagesHost& host, Control& c);   // no picture, empty hint
void ClearComboBox(PagesHost& host, Control& c);  // no item selected
void ClearMemo(PagesHost& host, Control& c);
void ClearPicker(PagesHost& host, Control& c);    // now, today or the current time
void ClearLabel(PagesHost& host, Control& c);
void ClearListBox(PagesHost& host, Control& c);
void ClearListView(PagesHost& host, Control& c);  // its running item number restarts too
void ClearCheckBox(PagesHost& host, Control& c);
void ClearRadio(PagesHost& host, Control& c);
void ClearProgress(PagesHost& host, Control& c);  // its minimum
void ClearPanel(PagesHost& host, Control& c);
void ClearNumberEdit(PagesHost& host, Control& c);

}  // namespace torvan::controls::kind_values
