/*
 * Holds the table that describes every control kind and answers lookups in it. At compile time the
 * rows are checked for ascending codes, and an index from code to row is built from them. FindKind
 * goes through that index, and KindRowOf applies it to the tag of an existing control.
 * RegisterControlFactories walks the same rows and wraps each factory for the registry, checking
 * what it creates against the row's class list. Callers receive pointers and spans into the table
 * itself, which lives as long as the program.
 */
#include "controls/kinds.h"

#include <array>
#include <cassert>
#include <iterator>

#include "controls/factories.h"
#include "controls/kind_values.h"
#include "webui/control.h"

namespace torvan::controls {
namespace {
using namespace kind_values;
using enum Colours;

// One row per kind code. To add a kind: name its code in pages::Kind, write its factory (and the
// value functions it needs, kind_values.h) and add its row here. A kind whose factory lives in a
// higher subsystem (the push channel, the timer) keeps its row here with a null factory and
// registers the factory into the walker's registry from that subsystem.
constexpr KindRow kKinds[] = {
    // kind                classes                                    factory
    //  read            write             clear            colours  font
    {Kind::Edit,           "TUniEdit",                                Create_Edit,
        ReadEdit,       WriteEdit,        ClearEdit,       Both,    "*"},
    {Kind::Picture,        "TUniImage",                               Create_Image,
        ReadPicture,    WritePicture,     ClearPicture,    None,    ""},
    {Kind::ComboBox,       "TUniComboBox",                            Create_ComboBox,
        ReadComboBox,   WriteComboBox,    ClearComboBox,   Both,    "*"},
    {Kind::Memo,           "TUniMemo",                                Create_Memo,
        ReadMemo,       WriteMemo,        ClearMemo,       Both,    "*"},
    {Kind::DateTime,       "TUniDateTimePicker",                      Create_DateTime,
        ReadDateTime,   WritePicker,      ClearPicker,     Both,    "*"},
    {Kind::Date,           "TUniDateTimePicker",                      Create_Date,
        ReadDate,       WritePicker,      ClearPicker,     Both,    "*"},
    {Kind::Time,           "TUniDateTimePicker",                      Create_Time,
        ReadTime,       WritePicker,      ClearPicker,     Both,    "*"},
    {Kind::Label,          "TUniLabel",                               Create_Label,
        ReadLabel,      WriteLabel,       ClearLabel,      Both,    "*"},
    {Kind::Button,         "TUniButton|TUniSpeedButton|TUniPanel",    Create_Button,
        ReadButton,     WriteButton,      nullptr,         Both,    "*"},
    {Kind::ImageButton,    "TUniImage",                               Create_ImageButton,
        nullptr,        WritePictureUrl,  nullptr,         None,    ""},
    // Grids bound to datasets replace this factory from the data commands.
    {Kind::Grid,           "TUniDBGrid",                              Create_DbGrid,
        nullptr,        nullptr,          nullptr,         None,    "*"},
    {Kind::ListBox,        "TUniListBox",                             Create_ListBox,
        ReadListBox,    WriteListBox,     ClearListBox,    None,    ""},
    {Kind::LabelledEdit,   "TUniEdit",                                Create_Edit,
        ReadEdit,       WriteEdit,        ClearEdit,       Both,    "*"},
    {Kind::CheckBox,       "TUniCheckBox",                            Create_CheckBox,
        ReadCheckBox,   WriteCheckBox,    ClearCheckBox,   Both,    "*"},
    {Kind::ProgressBar,    "TUniProgressBar",                         Create_ProgressBar,
        ReadProgress,   WriteProgress,    ClearProgress,   None,    ""},
    {Kind::FixedPicture,   "TUniImage",                               Create_Image,
        ReadPictureUrl, WritePictureUrl,  ClearPicture,    None,    ""},
    {Kind::RadioButton,    "TUniRadioButton",                         Create_RadioButton,
        ReadRadio,      WriteRadio,       ClearRadio,      Both,    "*"},
    {Kind::Panel,          "TUniSimplePanel|TUniPanel|TUniGroupBox",  Create_Panel,
        ReadPanel,      WritePanel,       ClearPanel,      Both,    "panel|groupbox"},
    {Kind::Frame,          "TUniURLFrame|TUniHTMLFrame|TUniPDFFrame", Create_URLFrame,
        nullptr,        WriteFrame,       nullptr,         None,    ""},
    {Kind::PageControl,    "TUniPageControl",                         Create_TPageControl,
        nullptr,        nullptr,          nullptr,         None,    ""},
    {Kind::ListView,       "TUniListBox",                             Create_ListView,
        nullptr,        nullptr,          nullptr,         None,    ""},
    {Kind::LogicHolder,    "TUniButton",                              Create_Button,
        nullptr,        nullptr,          nullptr,         None,    ""},
    {Kind::DataListView,   "TUniListBox",                             Create_ListView,
        nullptr,        nullptr,          ClearListView,   None,    ""},
    {Kind::NumberEdit,     "TUniNumberEdit",                          Create_NumberEdit,
        ReadNumberEdit, WriteNumberEdit,  ClearNumberEdit, None,    "*"},
    {Kind::PhotoInput,     "TUniLabel",                               Create_Label,
        nullptr,        nullptr,          nullptr,         None,    ""},
    {Kind::Audio,          "TUniLabel",                               Create_Label,
        nullptr,        nullptr,          nullptr,         None,    ""},
    {Kind::MusicButton,    "TUniImage|TUniButton|TUniPanel",          Create_MusicButton,
        nullptr,        WriteMusicButton, nullptr,         Both,    "panel|button"},
    {Kind::PictureSlider,  "TUniHTMLFrame",                           Create_URLFrame,
        nullptr,        nullptr,          nullptr,         None,    ""},
    // The browser push channel: no visible control.
    {Kind::PushChannel,    "",                                        nullptr,
        nullptr,        nullptr,          nullptr,         None,    ""},
    {Kind::ScrollBox,      "TUniScrollBox",                           Create_Panel,
        nullptr,        nullptr,          nullptr,         BackOnly, ""},
    {Kind::Video,          "TUniLabel",                               Create_Label,
        nullptr,        nullptr,          nullptr,         None,    ""},
    // A client timer: no visible control.
    {Kind::Timer,          "TUniTimer",                               nullptr,
        nullptr,        nullptr,          nullptr,         None,    ""},
    {Kind::LogicHolder300, "TUniButton",                              Create_Button,
        nullptr,        nullptr,          nullptr,         None,    ""},
};

// Compares each row with the one before it; equal codes fail as well, which rules out duplicates.
// A row inserted in the wrong position stops the build through the assertion below.
constexpr bool CodesAscendAndAreUnique() {
  for (std::size_t i = 1; i < std::size(kKinds); ++i) {
    if (pages::Code(kKinds[i - 1].kind) >= pages::Code(kKinds[i].kind)) return false;
  }
  return true;
}
static_assert(CodesAscendAndAreUnique(), "kind rows are kept in ascending code order, one per code");

// The last row has the highest code only because the order was checked above. The size of kIndex
// and the range test in FindKind both depend on it.
constexpr int kMaxCode = pages::Code(std::end(kKinds)[-1].kind);

// Row index by code: the lookup of every value read stays a single array access.
constexpr auto kIndex = [] {
  // Indexed directly by code, hence one element more than the highest code. Gaps between codes
  // hold -1, since 0 is a real row index, that of the Edit row.
  std::array<int, kMaxCode + 1> index{};
  index.fill(-1);
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    index[static_cast<std::size_t>(pages::Code(kKinds[i].kind))] = static_cast<int>(i);
  }
  return index;
}();

// Whether `pred` holds for one of the "|"-separated names of `list`.
template <class Pred>
bool AnyListed(std::string_view list, Pred pred) {
  // An empty list never enters the loop and gives false, so a row without classes fits no control
  // and a row with an empty font takes none.
  while (!list.empty()) {
    const auto bar = list.find('|');
    // For the last name `bar` is npos, and substr then yields the whole remainder.
    // "panel|groupbox" is tried as "panel", then as "groupbox".
    if (pred(list.substr(0, bar))) return true;
    // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
    // last name would be tested forever.
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
  return false;
}

}  // namespace

// One matching name is enough: a control of the Panel kind may be a TUniSimplePanel, a TUniPanel
// or a TUniGroupBox. The class test itself is left to the control's isClass.
bool KindRow::fits(const webui::Control& c) const {
  return AnyListed(classes, [&c](std::string_view name) { return c.isClass(name); });
}

// "*" is handled before the list is split, because it is not a class name and would match nothing
// there. Listed names must match `cls` exactly: a Panel row accepts "panel" and "groupbox" but not
// "button".
bool KindRow::takesFont(std::string_view cls) const {
  return font == "*" || AnyListed(font, [cls](std::string_view name) { return name == cls; });
}

// The span refers to the static table, not to a copy, so it may be kept.
std::span<const KindRow> KindTable() { return kKinds; }

const KindRow* FindKind(std::int64_t code) {
  // Tested on the full 64-bit value before it is converted to an array index, so a negative or
  // very large code gives null and cannot wrap onto another kind's row.
  if (code < 0 || code > kMaxCode) return nullptr;
  const int i = kIndex[static_cast<std::size_t>(code)];
  // A code inside the range may still fall into a gap between rows, so callers must check for null
  // even when the code is below the highest one.
  return i < 0 ? nullptr : &kKinds[i];
}

// The tag is taken as the kind code. Giving a control another tag would therefore change which
// read, write and clear functions apply to it, or leave it with none.
const KindRow* KindRowOf(const webui::Control& c) { return FindKind(c.tag()); }

void RegisterControlFactories(pages::FactoryRegistry& registry) {
  for (const KindRow& row : kKinds) {
    // PushChannel and Timer are skipped here, so the registry gets no entry for them from this
    // function.
    if (row.factory == nullptr) continue;
    // Capturing the row by reference works because it is an element of the static table and
    // outlives the registry's use of it. Looping over a temporary copy of the rows would leave the
    // reference dangling.
    registry.add(row.kind, [&row](pages::FactoryArgs& a) {
      webui::Control* c = row.factory(a);
      // A factory may return null, and that is passed on to the caller. Any control it does return
      // must be of a class the row lists, so a factory that starts creating a new class needs that
      // name added to its row. The check disappears when NDEBUG is defined.
      assert(c == nullptr || row.fits(*c));
      return c;
    });
  }
}

}  // namespace torvan::controls
