/*
 * Gives the concrete controls their default sizes, setters, property tables and the values they
 * accept from the browser. On the way out a setter records a change bit, and the row of that bit
 * in ownProps() writes the member, mostly through Write and the Put overload for its type. On the
 * way in applyClientValue() matches a property name and a Read helper converts the value, which is
 * stored without a change bit and so is not sent back; false means an unknown property or an
 * unsuited value. The drawer of TUniScrollBox is the exception and goes through a setter. Pictures
 * given as files become URLs in PublicUrl().
 */
#include "webui/controls.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>

#include "util/paths.h"
#include "util/text.h"
#include "webui/config.h"
#include "webui/json_writer.h"
#include "webui/session.h"
#include "webui/window.h"

namespace torvan::webui {

// Lets the field label and the grid title send their fonts in the same form as a control's own
// font.
void WriteFontJson(JsonWriter& w, const Font& f);  // control.cpp

namespace {

// Numbers count as true unless they are zero; text is refused. On false, out keeps its old value,
// so callers can pass a member directly.
bool ReadBool(const nlohmann::json& v, bool& out) {
  if (v.is_boolean()) {
    out = v.get<bool>();
    return true;
  }
  if (v.is_number()) {
    out = v.get<double>() != 0;
    return true;
  }
  return false;
}

// Numbers are cut toward zero, so 2.9 becomes 2 and -1.5 becomes -1. A text is parsed with the
// current value as the fallback, so an unreadable one changes nothing and is still accepted.
bool ReadInt(const nlohmann::json& v, int& out) {
  if (v.is_number()) {
    out = static_cast<int>(v.get<double>());
    return true;
  }
  if (v.is_string()) {
    out = util::StrToIntDef(v.get_ref<const std::string&>(), out);
    return true;
  }
  return false;
}

// A number is stored in its JSON spelling: 12.5 becomes "12.5". Booleans, null, arrays and objects
// are refused and leave out as it was.
bool ReadText(const nlohmann::json& v, std::string& out) {
  if (v.is_string()) {
    out = v.get<std::string>();
    return true;
  }
  if (v.is_number()) {
    out = v.dump();
    return true;
  }
  return false;
}

// Reads into a plain string first, because a SharedText cannot be handed to the overload above;
// out is assigned only when the value fits.
bool ReadText(const nlohmann::json& v, SharedText& out) {
  std::string text;
  if (!ReadText(v, text)) return false;
  out = text;
  return true;
}

// Replaces the whole list. Elements that are not numbers are skipped, so [1,"x",3.7] gives 1 and
// 3. Anything but an array is refused before out is cleared.
bool ReadInts(const nlohmann::json& v, std::vector<int>& out) {
  if (!v.is_array()) return false;
  out.clear();
  for (const auto& e : v)
    if (e.is_number()) out.push_back(static_cast<int>(e.get<double>()));
  return true;
}

// Values of the property tables: a member's value as the browser protocol spells it.
template <class T>
void Put(JsonWriter& w, const T& v) {
  // Fallback for types without an overload of their own below; on an equal match the compiler
  // prefers a non-template Put. A new overload belongs above Write, whose unqualified call has to
  // find it.
  w.value(v);
}
void Put(JsonWriter& w, TextAlign a) { w.value(TextAlignName(a)); }
void Put(JsonWriter& w, CharCase c) {
  w.value(c == CharCase::Lower ? "lower" : c == CharCase::Upper ? "upper" : "normal");
}
void Put(JsonWriter& w, TUniDateTimePicker::Kind k) {
  using Kind = TUniDateTimePicker::Kind;
  w.value(k == Kind::Date ? "date" : k == Kind::Time ? "time" : "datetime");
}
// An empty value goes out as null, so the browser can tell it from a real 0.
void Put(JsonWriter& w, const std::optional<double>& v) {
  if (v) w.value(*v); else w.null();
}
void Put(JsonWriter& w, const std::vector<std::string>& v) { w.stringArray(v); }
void Put(JsonWriter& w, const std::vector<int>& v) { w.intArray(v); }
void Put(JsonWriter& w, const SharedText& v) { w.value(v.get()); }

// The class that a pointer to member belongs to.
template <auto Member>
struct MemberOf;
// Takes the class out of the pointer's type: for &TUniEdit::text_ it is TUniEdit. Write needs it
// to have exactly the signature that a PropRow<TUniEdit> row stores.
template <class C, class T, T C::*Member>
struct MemberOf<Member> {
  using Class = C;
};

// The writer of a property table row that writes one member: Write<&TUniEdit::text_>.
template <auto Member>
void Write(JsonWriter& w, const typename MemberOf<Member>::Class& c) {
  Put(w, c.*Member);
}

// URL of a file of the public files folder, named relative to it; throws when it is missing or
// outside.
std::string PublicUrl(const WebSession& s, const std::string& file) {
  // No result means that the name does not stay inside the folder; this is settled before the file
  // itself is looked up.
  auto inside = util::ResolveInside(s.filesPath(), file);
  if (!inside) throw std::runtime_error("picture file outside the public files folder: " + file);
  // With the error_code overload a failing lookup throws no filesystem error; it counts as not a
  // regular file and ends in the message below.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(inside->path, ec))
    throw std::runtime_error("picture file not found: " + file);
  std::string url = s.filesUrl();
  // Makes sure of a slash between the two parts: "/files" and "img/a.png" give "/files/img/a.png".
  // generic_string() yields forward slashes on Windows too.
  if (url.empty() || url.back() != '/') url += '/';
  return url + inside->relative.generic_string();
}

}  // namespace

// ---- edit -------------------------------------------------------------------------------------
TUniEdit::TUniEdit(Component& owner) : Control(owner) { setBounds(0, 0, 121, 22); }

// Text set by the server takes on the edit's case before it is compared, so setting "ab" on an
// upper-case edit that holds "AB" records no change.
void TUniEdit::setText(std::string t) {
  if (charCase_ == CharCase::Lower) t = util::LowerCase(t);
  if (charCase_ == CharCase::Upper) t = util::UpperCase(t);
  setProp(text_, std::move(t), own<kText>());
}

// Setting the text again applies the new case to what is already there: "Ab" becomes "AB" under
// Upper. Going back to normal case leaves "AB", as the first spelling is not kept.
void TUniEdit::setCharCase(CharCase v) {
  setProp(charCase_, v, own<kCharCase>());
  setText(text_);
}

// The two tests compare by value, so neither clearing an absent label nor setting an equal one is
// sent. std::nullopt removes the label; an edit without one holds just a null pointer.
void TUniEdit::setFieldLabel(std::optional<FieldLabel> v) {
  if (!v && !fieldLabel_) return;
  if (v && fieldLabel_ && *v == *fieldLabel_) return;
  fieldLabel_ = v ? std::make_unique<FieldLabel>(std::move(*v)) : nullptr;
  changed(own<kFieldLabel>());
}

bool TUniEdit::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  // Bypasses setText(), so the text is kept in the spelling that the browser reports.
  if (prop == "text") return ReadText(v, text_);
  return false;
}

std::span<const PropRow<TUniEdit>> TUniEdit::ownProps() {
  using C = TUniEdit;
  using W = JsonWriter;
  // The rows follow the class's change bits, which is also the output order; the assertion below
  // stops the build when a row is missing or out of place. The same holds for the other tables
  // here.
  static constexpr PropRow<C> kTable[] = {
      {kText, "text", Write<&C::text_>},
      {kReadOnly, "readOnly", Write<&C::readOnly_>},
      {kMaxLength, "maxLength", Write<&C::maxLength_>},
      {kPassword, "password", Write<&C::password_>},
      {kInputType, "inputType", Write<&C::inputType_>},
      {kEmptyText, "emptyText", Write<&C::emptyText_>},
      {kTextAlign, "textAlign", Write<&C::textAlign_>},
      {kCharCase, "charCase", Write<&C::charCase_>},
      {kFieldLabel, "fieldLabel",
       [](W& w, const C& c) {
         // Null stands for no label. The row has no inCreate test, so a create op carries the null
         // as well.
         if (!c.fieldLabel_) {
           w.null();
           return;
         }
         w.beginObject();
         w.field("text", c.fieldLabel_->text);
         w.field("width", c.fieldLabel_->width);
         w.field("separator", c.fieldLabel_->separator);
         w.field("align", c.fieldLabel_->align);
         w.key("font");
         WriteFontJson(w, c.fieldLabel_->font);
         w.endObject();
       }},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

// ---- number edit ------------------------------------------------------------------------------
TUniNumberEdit::TUniNumberEdit(Component& owner) : Control(owner) { setBounds(0, 0, 121, 22); }

// The text is the stored form; it is parsed at each call, with 0 as the fallback for text that is
// no number.
double TUniNumberEdit::value() const { return util::StrToFloatDef(text_.get(), 0); }

void TUniNumberEdit::setValue(double v) {
  // The JSON library writes a short spelling that reads back as the same double, with a point
  // whatever the locale: 0.1 gives "0.1" and 3 gives "3.0". decimals_ plays no part in it.
  nlohmann::json j = v;
  setText(j.dump());
}

bool TUniNumberEdit::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "text") return ReadText(v, text_);
  return false;
}

std::span<const PropRow<TUniNumberEdit>> TUniNumberEdit::ownProps() {
  using C = TUniNumberEdit;
  static constexpr PropRow<C> kTable[] = {
      {kText, "text", Write<&C::text_>},
      {kDecimals, "decimals", Write<&C::decimals_>},
      {kMin, "min", Write<&C::min_>},
      {kMax, "max", Write<&C::max_>},
      {kReadOnly, "readOnly", Write<&C::readOnly_>},
      {kMaxLength, "maxLength", Write<&C::maxLength_>},
      {kEmptyText, "emptyText", Write<&C::emptyText_>},
      {kTextAlign, "textAlign", Write<&C::textAlign_>},
      {kBorder, "border", Write<&C::border_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

// ---- memo -------------------------------------------------------------------------------------
TUniMemo::TUniMemo(Component& owner) : Control(owner) { setBounds(0, 0, 185, 89); }

// The text is kept as lines; the row table joins them with "\n" again, so the browser gets one
// kind of line break whatever separated them here.
void TUniMemo::setText(std::string_view t) { setLines(util::TextList(t)); }

void TUniMemo::addLine(std::string line) {
  // Nothing is compared here: even an empty line counts as a change, and the full text is sent
  // again.
  lines_.add(std::move(line));
  changed(own<kText>());
}

bool TUniMemo::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  // Read into a local first, so a refused value leaves the lines alone.
  std::string t;
  if (prop != "text" || !ReadText(v, t)) return false;
  lines_.setText(t);
  return true;
}

std::span<const PropRow<TUniMemo>> TUniMemo::ownProps() {
  using C = TUniMemo;
  using W = JsonWriter;
  static constexpr PropRow<C> kTable[] = {
      {kText, "text", [](W& w, const C& c) { w.value(c.lines_.joined("\n")); }},
      {kReadOnly, "readOnly", Write<&C::readOnly_>},
      {kMaxLength, "maxLength", Write<&C::maxLength_>},
      {kEmptyText, "emptyText", Write<&C::emptyText_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

// ---- label, buttons, containers -----------------------------------------------------------------
TUniLabel::TUniLabel(Component& owner) : Control(owner) { setBounds(0, 0, 46, 13); }

std::span<const PropRow<TUniLabel>> TUniLabel::ownProps() {
  using C = TUniLabel;
  static constexpr PropRow<C> kTable[] = {
      {kCaption, "caption", Write<&C::caption_>},
      {kHtml, "html", Write<&C::html_>},
      {kAutoSize, "autoSize", Write<&C::autoSize_>},
      {kTextAlign, "textAlign", Write<&C::textAlign_>},
      {kWordWrap, "wordWrap", Write<&C::wordWrap_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

TUniButton::TUniButton(Component& owner) : Control(owner) { setBounds(0, 0, 75, 25); }

std::span<const PropRow<TUniButton>> TUniButton::ownProps() {
  using C = TUniButton;
  static constexpr PropRow<C> kTable[] = {
      {kCaption, "caption", Write<&C::caption_>},
      {kIcon, "icon", Write<&C::icon_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

TUniSpeedButton::TUniSpeedButton(Component& owner) : Control(owner) { setBounds(0, 0, 75, 25); }

void TUniSpeedButton::loadGlyph(const std::string& file) {
  // PublicUrl() throws for a file that is missing or outside the public folder before setIcon() is
  // reached, so the old icon stays.
  setIcon(PublicUrl(session(), file));
}

bool TUniSpeedButton::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "down") return ReadBool(v, down_);
  return false;
}

std::span<const PropRow<TUniSpeedButton>> TUniSpeedButton::ownProps() {
  using C = TUniSpeedButton;
  static constexpr PropRow<C> kTable[] = {
      {kCaption, "caption", Write<&C::caption_>},
      {kIcon, "icon", Write<&C::icon_>},
      {kIconAlign, "iconAlign", Write<&C::iconAlign_>},
      {kDown, "down", Write<&C::down_>},
      {kGroupIndex, "groupIndex", Write<&C::groupIndex_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

TUniPanel::TUniPanel(Component& owner) : Control(owner) { setBounds(0, 0, 185, 41); }

std::span<const PropRow<TUniPanel>> TUniPanel::ownProps() {
  using C = TUniPanel;
  static constexpr PropRow<C> kTable[] = {
      {kCaption, "caption", Write<&C::caption_>},
      {kBorder, "border", Write<&C::border_>},
      {kBorderStyle, "borderStyle", Write<&C::borderStyle_>},
      {kTextAlign, "textAlign", Write<&C::textAlign_>},
      {kTitleVisible, "titleVisible", Write<&C::titleVisible_>},
      {kTitle, "title", Write<&C::title_>},
      {kCollapsible, "collapsible", Write<&C::collapsible_>},
      {kCollapsed, "collapsed", Write<&C::collapsed_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

TUniSimplePanel::TUniSimplePanel(Component& owner) : Control(owner) { setBounds(0, 0, 185, 41); }

// Without change bits of its own the panel has no rows to list; it sends the common properties
// only.
std::span<const PropRow<TUniSimplePanel>> TUniSimplePanel::ownProps() { return {}; }

TUniGroupBox::TUniGroupBox(Component& owner) : Control(owner) { setBounds(0, 0, 185, 105); }

std::span<const PropRow<TUniGroupBox>> TUniGroupBox::ownProps() {
  using C = TUniGroupBox;
  static constexpr PropRow<C> kTable[] = {
      {kCaption, "caption", Write<&C::caption_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

TUniScrollBox::TUniScrollBox(Component& owner) : Control(owner) { setBounds(0, 0, 185, 105); }

std::span<const PropRow<TUniScrollBox>> TUniScrollBox::ownProps() {
  using C = TUniScrollBox;
  static constexpr PropRow<C> kTable[] = {
      {kBorder, "border", Write<&C::border_>},
      {kDrawer, "drawer", Write<&C::drawer_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

bool TUniScrollBox::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  // The browser may only close a drawer; opening stays with the scripts.
  if (prop != "visible" || !drawer_) return false;
  // Goes through setVisible(), so the change is recorded and a docked drawer has its siblings laid
  // out again. A report of true, or of something that is not a boolean, is accepted without
  // effect.
  if (v.is_boolean() && !v.get<bool>()) setVisible(false);
  return true;
}

// ---- image ------------------------------------------------------------------------------------
TUniImage::TUniImage(Component& owner) : Control(owner) { setBounds(0, 0, 105, 105); }

void TUniImage::loadFromFile(const std::string& file) {
  setUrl(PublicUrl(session(), file));
}

std::span<const PropRow<TUniImage>> TUniImage::ownProps() {
  using C = TUniImage;
  static constexpr PropRow<C> kTable[] = {
      {kUrl, "url", Write<&C::url_>},
      {kStretch, "stretch", Write<&C::stretch_>},
      {kAutoSize, "autoSize", Write<&C::autoSize_>},
      {kProportional, "proportional", Write<&C::proportional_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

// ---- combo box --------------------------------------------------------------------------------
TUniComboBox::TUniComboBox(Component& owner) : Control(owner) { setBounds(0, 0, 145, 22); }

void TUniComboBox::addItem(std::string item) {
  // One bit stands for the whole list, so an added item makes the next op carry the full list;
  // several additions before it still share one op.
  items_.push_back(std::move(item));
  changed(own<kItems>());
}

// Makes the text follow the index. With the items "a" and "b", 1 gives "b" and -1 clears the text;
// 5 is stored as the index and leaves the text as it was.
void TUniComboBox::setItemIndex(int i) {
  setProp(itemIndex_, i, own<kItemIndex>());
  if (i >= 0 && i < static_cast<int>(items_.size())) {
    setText(items_[static_cast<std::size_t>(i)]);
  } else if (i < 0) {
    setText({});
  }
}

bool TUniComboBox::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  // Text and index arrive as separate properties, and neither is derived from the other here.
  if (prop == "text") return ReadText(v, text_);
  if (prop == "itemIndex") return ReadInt(v, itemIndex_);
  return false;
}

std::span<const PropRow<TUniComboBox>> TUniComboBox::ownProps() {
  using C = TUniComboBox;
  static constexpr PropRow<C> kTable[] = {
      {kItems, "items", Write<&C::items_>},
      {kItemIndex, "itemIndex", Write<&C::itemIndex_>},
      {kText, "text", Write<&C::text_>},
      {kEditable, "editable", Write<&C::editable_>},
      {kReadOnly, "readOnly", Write<&C::readOnly_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

// ---- date/time picker -------------------------------------------------------------------------
TUniDateTimePicker::TUniDateTimePicker(Component& owner) : Control(owner) {
  setBounds(0, 0, 120, 22);
}

bool TUniDateTimePicker::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  // Date and time are stored as two separate texts, as sent, without being parsed.
  if (prop == "date") return ReadText(v, date_);
  if (prop == "time") return ReadText(v, time_);
  return false;
}

std::span<const PropRow<TUniDateTimePicker>> TUniDateTimePicker::ownProps() {
  using C = TUniDateTimePicker;
  static constexpr PropRow<C> kTable[] = {
      {kKind, "kind", Write<&C::kind_>},
      {kDate, "date", Write<&C::date_>},
      {kTime, "time", Write<&C::time_>},
      {kDateFormat, "dateFormat", Write<&C::dateFormat_>},
      {kTimeFormat, "timeFormat", Write<&C::timeFormat_>},
      {kReadOnly, "readOnly", Write<&C::readOnly_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

// ---- check box, radio, progress ----------------------------------------------------------------
TUniCheckBox::TUniCheckBox(Component& owner) : Control(owner) { setBounds(0, 0, 97, 17); }

bool TUniCheckBox::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "checked") return ReadBool(v, checked_);
  return false;
}

std::span<const PropRow<TUniCheckBox>> TUniCheckBox::ownProps() {
  using C = TUniCheckBox;
  static constexpr PropRow<C> kTable[] = {
      {kCaption, "caption", Write<&C::caption_>},
      {kChecked, "checked", Write<&C::checked_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

TUniRadioButton::TUniRadioButton(Component& owner) : Control(owner) { setBounds(0, 0, 113, 17); }

bool TUniRadioButton::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  // Changes this button only; others of its group are not looked up here.
  if (prop == "checked") return ReadBool(v, checked_);
  return false;
}

std::span<const PropRow<TUniRadioButton>> TUniRadioButton::ownProps() {
  using C = TUniRadioButton;
  static constexpr PropRow<C> kTable[] = {
      {kCaption, "caption", Write<&C::caption_>},
      {kChecked, "checked", Write<&C::checked_>},
      {kGroup, "group", Write<&C::group_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

TUniProgressBar::TUniProgressBar(Component& owner) : Control(owner) { setBounds(0, 0, 150, 17); }

std::span<const PropRow<TUniProgressBar>> TUniProgressBar::ownProps() {
  using C = TUniProgressBar;
  static constexpr PropRow<C> kTable[] = {
      {kMin, "min", Write<&C::min_>},
      {kMax, "max", Write<&C::max_>},
      {kPosition, "position", Write<&C::position_>},
      {kText, "text", Write<&C::text_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

// ---- list box ---------------------------------------------------------------------------------
TUniListBox::TUniListBox(Component& owner) : Control(owner) { setBounds(0, 0, 121, 97); }

// Keeps the index within the new list: with index 4 a list of three resets it to -1, while index 2
// stays and now stands for the new third item. The cast makes the comparison signed, so -1 is not
// taken for a huge number.
void TUniListBox::setItems(std::vector<std::string> items) {
  setProp(items_, std::move(items), own<kItems>());
  if (itemIndex_ >= static_cast<int>(items_.size())) setItemIndex(-1);
}

void TUniListBox::addItem(std::string item) {
  items_.push_back(std::move(item));
  changed(own<kItems>());
}

bool TUniListBox::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "itemIndex") return ReadInt(v, itemIndex_);
  if (prop == "selected") return ReadInts(v, selected_);
  return false;
}

std::span<const PropRow<TUniListBox>> TUniListBox::ownProps() {
  using C = TUniListBox;
  static constexpr PropRow<C> kTable[] = {
      {kItems, "items", Write<&C::items_>},
      {kItemIndex, "itemIndex", Write<&C::itemIndex_>},
      {kMultiSelect, "multiSelect", Write<&C::multiSelect_>},
      {kSelected, "selected", Write<&C::selected_>},
      {kHtml, "html", Write<&C::html_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

// ---- grid -------------------------------------------------------------------------------------
TUniDBGrid::TUniDBGrid(Component& owner) : Control(owner) { setBounds(0, 0, 320, 120); }

// A class derived from the grid may have its own className() but still answers to "TUniDBGrid", so
// code that asks for a grid finds it too.
bool TUniDBGrid::isClass(std::string_view name) const {
  return name == className() || name == "TUniDBGrid";
}

// A selected row past the new last row drops to -1, for example row 9 when only five rows remain.
void TUniDBGrid::setRows(std::vector<Row> r) {
  setProp(rows_, std::move(r), own<kRows>());
  if (selRow_ >= static_cast<int>(rows_.size())) setSelRow(-1);
}

void TUniDBGrid::addRow(Row r) {
  rows_.push_back(std::move(r));
  changed(own<kRows>());
}

// Grows the grid as needed: on an empty grid setCell(2, 1, "x") makes three rows, the first two
// without cells and the third with "" and "x". Only the addressed row gets the added columns, so
// rows may differ in length.
void TUniDBGrid::setCell(std::size_t row, std::size_t col, std::string text) {
  if (row >= rows_.size()) rows_.resize(row + 1);
  if (col >= rows_[row].size()) rows_[row].resize(col + 1);
  // The change bit belongs to the rows as a whole, so one changed cell sends the full set again.
  setProp(rows_[row][col], std::move(text), own<kRows>());
}

bool TUniDBGrid::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "selRow") return ReadInt(v, selRow_);
  if (prop == "checkedRows") return ReadInts(v, checkedRows_);
  if (prop == "page") return ReadInt(v, page_);
  return false;
}

std::span<const PropRow<TUniDBGrid>> TUniDBGrid::ownProps() {
  using C = TUniDBGrid;
  using W = JsonWriter;
  static constexpr PropRow<C> kTable[] = {
      {kColumns, "columns",
       [](W& w, const C& c) {
         w.beginArray();
         // Hidden columns are listed too, with visible false, so column positions do not shift.
         for (const auto& col : c.columns_) {
           w.beginObject();
           w.field("field", col.field);
           w.field("title", col.title);
           w.field("width", col.width);
           w.field("align", TextAlignName(col.align));
           w.field("visible", col.visible);
           w.endObject();
         }
         w.endArray();
       }},
      {kRows, "rows",
       [](W& w, const C& c) {
         w.beginArray();
         // A row goes out as a bare array with as many cells as it holds; field names are not
         // repeated.
         for (const auto& r : c.rows_) w.stringArray(r);
         w.endArray();
       }},
      {kSelRow, "selRow", Write<&C::selRow_>},
      {kCheckboxes, "checkboxes", Write<&C::checkboxes_>},
      {kCheckedRows, "checkedRows", Write<&C::checkedRows_>},
      {kPageSize, "pageSize", Write<&C::pageSize_>},
      {kPage, "page", Write<&C::page_>},
      {kRowNumbers, "rowNumbers", Write<&C::rowNumbers_>},
      {kTitles, "titles", Write<&C::titles_>},
      {kRowLines, "rowLines", Write<&C::rowLines_>},
      {kColumnLines, "columnLines", Write<&C::columnLines_>},
      {kBorder, "border", Write<&C::border_>},
      {kTitle, "title", Write<&C::title_>},
      {kTitleAlign, "titleAlign", Write<&C::titleAlign_>},
      {kRowHeight, "rowHeight", Write<&C::rowHeight_>},
      {kTitleFont, "titleFont",
       [](W& w, const C& c) {
         // Unlike the common font, this row has no inCreate test, so a create op spells the
         // default font as null.
         if (c.titleFont_.isDefault()) w.null(); else WriteFontJson(w, c.titleFont_);
       }},
      {kMultiSelect, "multiSelect", Write<&C::multiSelect_>},
      {kLoadMask, "loadMask", Write<&C::loadMask_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

// ---- frames -----------------------------------------------------------------------------------
TUniURLFrame::TUniURLFrame(Component& owner) : Control(owner) { setBounds(0, 0, 320, 240); }

std::span<const PropRow<TUniURLFrame>> TUniURLFrame::ownProps() {
  using C = TUniURLFrame;
  static constexpr PropRow<C> kTable[] = {
      {kUrl, "url", Write<&C::url_>},
      {kHtml, "html", Write<&C::html_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

TUniHTMLFrame::TUniHTMLFrame(Component& owner) : Control(owner) { setBounds(0, 0, 320, 240); }

std::span<const PropRow<TUniHTMLFrame>> TUniHTMLFrame::ownProps() {
  using C = TUniHTMLFrame;
  static constexpr PropRow<C> kTable[] = {
      {kHtml, "html", Write<&C::html_>},
      {kAutoScroll, "autoScroll", Write<&C::autoScroll_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

TUniPDFFrame::TUniPDFFrame(Component& owner) : Control(owner) { setBounds(0, 0, 320, 240); }

std::span<const PropRow<TUniPDFFrame>> TUniPDFFrame::ownProps() {
  using C = TUniPDFFrame;
  static constexpr PropRow<C> kTable[] = {
      {kUrl, "url", Write<&C::url_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

// ---- page control -----------------------------------------------------------------------------
TUniPageControl::TUniPageControl(Component& owner) : Control(owner) { setBounds(0, 0, 289, 193); }

// The sheets are picked from the children at each call, in child order, so there is no second list
// to keep in step. Children of other classes are passed over and do not count for activePage_.
std::vector<TUniTabSheet*> TUniPageControl::pages() const {
  std::vector<TUniTabSheet*> out;
  for (Control* c : children())
    if (auto* t = dynamic_cast<TUniTabSheet*>(c)) out.push_back(t);
  return out;
}

TUniTabSheet* TUniPageControl::activePage() const {
  auto p = pages();
  // With three sheets the valid indexes are 0 to 2; anything else, such as an index left over from
  // a destroyed sheet, gives null.
  if (activePage_ < 0 || activePage_ >= static_cast<int>(p.size())) return nullptr;
  return p[static_cast<std::size_t>(activePage_)];
}

// A sheet that is not a child of this control matches nothing and leaves the active page as it is.
void TUniPageControl::setActivePage(TUniTabSheet& sheet) {
  auto p = pages();
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] == &sheet) setActivePageIndex(static_cast<int>(i));
}

bool TUniPageControl::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "activePage") return ReadInt(v, activePage_);
  return false;
}

std::span<const PropRow<TUniPageControl>> TUniPageControl::ownProps() {
  using C = TUniPageControl;
  static constexpr PropRow<C> kTable[] = {
      {kActivePage, "activePage", Write<&C::activePage_>},
      {kTabsVisible, "tabsVisible", Write<&C::tabsVisible_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

TUniTabSheet::TUniTabSheet(Component& owner) : Control(owner) {}

std::span<const PropRow<TUniTabSheet>> TUniTabSheet::ownProps() {
  using C = TUniTabSheet;
  static constexpr PropRow<C> kTable[] = {
      {kCaption, "caption", Write<&C::caption_>},
      {kTabVisible, "tabVisible", Write<&C::tabVisible_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

// ---- timer, upload ----------------------------------------------------------------------------
TUniTimer::TUniTimer(Component& owner) : Control(owner) { setVisible(false); }

void TUniTimer::setClientEvent(std::string code) {
  // Drops client events added under other names as well, so after the call the timer has just this
  // one.
  clearClientEvents();
  addClientEvent("timer", std::move(code));
}

std::span<const PropRow<TUniTimer>> TUniTimer::ownProps() {
  using C = TUniTimer;
  static constexpr PropRow<C> kTable[] = {
      {kInterval, "interval", Write<&C::interval_>},
      {kOnce, "once", Write<&C::once_>},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

TUniFileUpload::TUniFileUpload(Component& owner)
    : Control(owner), maxSize_(owner.ownerWindow().session().config().defaultUploadLimit) {
  // The size limit above starts as the server's defaultUploadLimit, reached through the owner's
  // window and its session.
  setBounds(0, 0, 240, 26);
}

void TUniFileUpload::execute(std::string_view title) { session().openUpload(*this, title); }

std::span<const PropRow<TUniFileUpload>> TUniFileUpload::ownProps() {
  using C = TUniFileUpload;
  using W = JsonWriter;
  // maxSize_ has a writer of its own, which hands the size to JsonWriter as a signed 64-bit
  // number.
  static constexpr PropRow<C> kTable[] = {
      {kCaption, "caption", Write<&C::caption_>},
      {kAccept, "accept", Write<&C::accept_>},
      {kMaxSize, "maxSize",
       [](W& w, const C& c) { w.value(static_cast<std::int64_t>(c.maxSize_)); }},
  };
  static_assert(RowsInBitOrder(kTable, kBitCount));
  return kTable;
}

}  // namespace torvan::webui
