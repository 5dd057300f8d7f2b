#pragma once
// Control values: every control kind read and written as text, cleared and coloured as its row
// of the kind table (kinds.h) says, the share names "ShareValue[n]" and "ShareList(name)", the
// size queries "?w.", "?h.", "?l.", "?t.", pictures that travel as files in the application's
// TEMP folder, and the substitution of "@" + design name references in command texts.

#include <optional>
#include <string>
#include <string_view>

#include "controls/substitution.h"

namespace torvan::logic {
struct SessionState;
}  // namespace torvan::logic

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::webui {
class Control;
class TUniImage;
}  // namespace torvan::webui

namespace torvan::controls {

// ReturnCreateControlValue: a share value, a size query or the value of a control by its kind;
// "ZUV_NULL" when no such control exists. Raises std::runtime_error for a control whose class does
// not fit its kind code and for a ReturnValueCol that is not an integer.
std::string ReturnCreateControlValue(pages::PagesHost& host, std::string_view DesignName,
                                     int PageCount);
// The value of a control already at hand, by its kind code.
std::string ControlValue(pages::PagesHost& host, webui::Control& control);

// SetMyCreateControlValue: writes by the control's kind code.
void SetMyCreateControlValue(pages::PagesHost& host, std::string_view Value,
                             webui::Control& MyControl);
// SetMyCreateControlValueEx: a share name, else the named control; false when neither exists.
bool SetMyCreateControlValueEx(pages::PagesHost& host, std::string_view Value,
                               std::string_view DesignName, int PageCount);

// Colours from their text form (0 when not an integer), by kind code.
void SetMyCreateControlFontColor(webui::Control& MyControl, std::string_view value);
void SetMyCreateControlBackColor(webui::Control& MyControl, std::string_view value);

// ClearCreateControlValue: a share-list entry, or the control (found by name when AControl is
// null; a missing one is reported by the alert "控件:" + name + " 不存在").
void ClearCreateControlValue(pages::PagesHost& host, std::string_view DesignName, int PageCount,
                             webui::Control* AControl);

// How a substitution writes the values it inserts: as they are; for an SQL text, with the single
// quotes of every control value, share value and share-list entry doubled; for HTML the maker
// wrote, each reference's value escaped for the place it lands in (PlaceValue) and every macro's
// value HTML-escaped.
enum class ValueForm { Plain, Sql, Html };

// ReplaceMyCreateControlValue: macros, then "@" references of page PageCount, in place.
SubstitutionStats ReplaceMyCreateControlValue(pages::PagesHost& host, std::string& Condition,
                                              int PageCount, ValueForm form);
// The plain form, or the SQL form when `sqlForm`.
SubstitutionStats ReplaceMyCreateControlValue(pages::PagesHost& host, std::string& Condition,
                                              int PageCount, bool sqlForm = false);

// Shows the bytes of a picture file in an image control (kind 2); its hint keeps the extension
// (with its dot), which names the picture's format wherever it is stored again.
void ShowPicture(webui::TUniImage& image, std::string_view bytes, std::string_view ext);
// The bytes of the picture an image control shows, in its own format; nullopt when it shows none
// (an empty hint, or a picture given by web address).
std::optional<std::string> PictureBytes(const webui::TUniImage& image);

// Name of a temporary file: session id + time "yyyyMMddHHmmsszzz" + a random number 0 … 9999.
std::string GetRandomFileName(std::string_view sessionId);

}  // namespace torvan::controls
