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

void WriteFontJson(JsonWriter& w, const Font& f);  // control.cpp

namespace {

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

bool ReadInts(const nlohmann::json& v, std::vector<int>& out) {
  if (!v.is_array()) return false;
  out.clear();
  for (const auto& e : v)
    if (e.is_number()) out.push_back(static_cast<int>(e.get<double>()));
  return true;
}

// URL of a file of the public files folder, named relative to it; throws when it is missing or
// outside.
std::string PublicUrl(const WebSession& s, const std::string& file) {
  auto inside = util::ResolveInside(s.filesPath(), file);
  if (!inside) throw std::runtime_error("picture file outside the public files folder: " + file);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(inside->path, ec))
    throw std::runtime_error("picture file not found: " + file);
  std::string url = s.filesUrl();
  if (url.empty() || url.back() != '/') url += '/';
  return url + inside->relative.generic_string();
}

}  // namespace

// ---- edit -------------------------------------------------------------------------------------
TUniEdit::TUniEdit(Component& owner) : Control(owner) { setBounds(0, 0, 121, 22); }

void TUniEdit::setText(std::string t) {
  if (charCase_ == CharCase::Lower) t = util::LowerCase(t);
  if (charCase_ == CharCase::Upper) t = util::UpperCase(t);
  setProp(text_, std::move(t), own(0));
}

void TUniEdit::setCharCase(CharCase v) {
  setProp(charCase_, v, own(7));
  setText(text_);
}

void TUniEdit::setFieldLabel(std::optional<FieldLabel> v) {
  if (!v && !fieldLabel_) return;
  if (v && fieldLabel_ && *v == *fieldLabel_) return;
  fieldLabel_ = v ? std::make_unique<FieldLabel>(std::move(*v)) : nullptr;
  changed(own(8));
}

bool TUniEdit::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "text") return ReadText(v, text_);
  return false;
}

void TUniEdit::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("text", text_);
  if (m & own(1)) w.field("readOnly", readOnly_);
  if (m & own(2)) w.field("maxLength", maxLength_);
  if (m & own(3)) w.field("password", password_);
  if (m & own(4)) w.field("inputType", inputType_);
  if (m & own(5)) w.field("emptyText", emptyText_);
  if (m & own(6)) w.field("textAlign", TextAlignName(textAlign_));
  if (m & own(7))
    w.field("charCase", charCase_ == CharCase::Lower   ? "lower"
                        : charCase_ == CharCase::Upper ? "upper"
                                                       : "normal");
  if (m & own(8)) {
    w.key("fieldLabel");
    if (!fieldLabel_) {
      w.null();
    } else {
      w.beginObject();
      w.field("text", fieldLabel_->text);
      w.field("width", fieldLabel_->width);
      w.field("separator", fieldLabel_->separator);
      w.field("align", fieldLabel_->align);
      w.key("font");
      WriteFontJson(w, fieldLabel_->font);
      w.endObject();
    }
  }
}

// ---- number edit ------------------------------------------------------------------------------
TUniNumberEdit::TUniNumberEdit(Component& owner) : Control(owner) { setBounds(0, 0, 121, 22); }

double TUniNumberEdit::value() const { return util::StrToFloatDef(text_, 0); }

void TUniNumberEdit::setValue(double v) {
  nlohmann::json j = v;
  setText(j.dump());
}

bool TUniNumberEdit::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "text") return ReadText(v, text_);
  return false;
}

void TUniNumberEdit::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("text", text_);
  if (m & own(1)) w.field("decimals", decimals_);
  if (m & own(2)) {
    w.key("min");
    if (min_) w.value(*min_); else w.null();
  }
  if (m & own(3)) {
    w.key("max");
    if (max_) w.value(*max_); else w.null();
  }
  if (m & own(4)) w.field("readOnly", readOnly_);
  if (m & own(5)) w.field("maxLength", maxLength_);
  if (m & own(6)) w.field("emptyText", emptyText_);
  if (m & own(7)) w.field("textAlign", TextAlignName(textAlign_));
  if (m & own(8)) w.field("border", border_);
}

// ---- memo -------------------------------------------------------------------------------------
TUniMemo::TUniMemo(Component& owner) : Control(owner) { setBounds(0, 0, 185, 89); }

void TUniMemo::setText(std::string_view t) { setLines(util::TextList(t)); }

void TUniMemo::addLine(std::string line) {
  lines_.add(std::move(line));
  changed(own(0));
}

bool TUniMemo::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  std::string t;
  if (prop != "text" || !ReadText(v, t)) return false;
  lines_.setText(t);
  return true;
}

void TUniMemo::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("text", lines_.joined("\n"));
  if (m & own(1)) w.field("readOnly", readOnly_);
  if (m & own(2)) w.field("maxLength", maxLength_);
  if (m & own(3)) w.field("emptyText", emptyText_);
}

// ---- label, buttons, containers -----------------------------------------------------------------
TUniLabel::TUniLabel(Component& owner) : Control(owner) { setBounds(0, 0, 46, 13); }

void TUniLabel::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("caption", caption_);
  if (m & own(1)) w.field("html", html_);
  if (m & own(2)) w.field("autoSize", autoSize_);
  if (m & own(3)) w.field("textAlign", TextAlignName(textAlign_));
  if (m & own(4)) w.field("wordWrap", wordWrap_);
}

TUniButton::TUniButton(Component& owner) : Control(owner) { setBounds(0, 0, 75, 25); }

void TUniButton::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("caption", caption_);
  if (m & own(1)) w.field("icon", icon_);
}

TUniSpeedButton::TUniSpeedButton(Component& owner) : Control(owner) { setBounds(0, 0, 75, 25); }

void TUniSpeedButton::loadGlyph(const std::string& file) {
  setIcon(PublicUrl(session(), file));
}

bool TUniSpeedButton::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "down") return ReadBool(v, down_);
  return false;
}

void TUniSpeedButton::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("caption", caption_);
  if (m & own(1)) w.field("icon", icon_);
  if (m & own(2)) w.field("iconAlign", iconAlign_);
  if (m & own(3)) w.field("down", down_);
  if (m & own(4)) w.field("groupIndex", groupIndex_);
}

TUniPanel::TUniPanel(Component& owner) : Control(owner) { setBounds(0, 0, 185, 41); }

void TUniScrollBox::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("border", border_);
}

void TUniPanel::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("caption", caption_);
  if (m & own(1)) w.field("border", border_);
  if (m & own(2)) w.field("borderStyle", borderStyle_);
  if (m & own(3)) w.field("textAlign", TextAlignName(textAlign_));
  if (m & own(4)) w.field("titleVisible", titleVisible_);
  if (m & own(5)) w.field("title", title_);
  if (m & own(6)) w.field("collapsible", collapsible_);
  if (m & own(7)) w.field("collapsed", collapsed_);
}

TUniSimplePanel::TUniSimplePanel(Component& owner) : Control(owner) { setBounds(0, 0, 185, 41); }

TUniGroupBox::TUniGroupBox(Component& owner) : Control(owner) { setBounds(0, 0, 185, 105); }

void TUniGroupBox::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("caption", caption_);
}

TUniScrollBox::TUniScrollBox(Component& owner) : Control(owner) { setBounds(0, 0, 185, 105); }

// ---- image ------------------------------------------------------------------------------------
TUniImage::TUniImage(Component& owner) : Control(owner) { setBounds(0, 0, 105, 105); }

void TUniImage::loadFromFile(const std::string& file) {
  setUrl(PublicUrl(session(), file));
}

void TUniImage::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("url", url_);
  if (m & own(1)) w.field("stretch", stretch_);
  if (m & own(2)) w.field("autoSize", autoSize_);
  if (m & own(3)) w.field("proportional", proportional_);
}

// ---- combo box --------------------------------------------------------------------------------
TUniComboBox::TUniComboBox(Component& owner) : Control(owner) { setBounds(0, 0, 145, 22); }

void TUniComboBox::addItem(std::string item) {
  items_.push_back(std::move(item));
  changed(own(0));
}

void TUniComboBox::setItemIndex(int i) {
  setProp(itemIndex_, i, own(1));
  if (i >= 0 && i < static_cast<int>(items_.size())) {
    setText(items_[static_cast<std::size_t>(i)]);
  } else if (i < 0) {
    setText({});
  }
}

bool TUniComboBox::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "text") return ReadText(v, text_);
  if (prop == "itemIndex") return ReadInt(v, itemIndex_);
  return false;
}

void TUniComboBox::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.key("items").stringArray(items_);
  if (m & own(1)) w.field("itemIndex", itemIndex_);
  if (m & own(2)) w.field("text", text_);
  if (m & own(3)) w.field("editable", editable_);
  if (m & own(4)) w.field("readOnly", readOnly_);
}

// ---- date/time picker -------------------------------------------------------------------------
TUniDateTimePicker::TUniDateTimePicker(Component& owner) : Control(owner) {
  setBounds(0, 0, 120, 22);
}

bool TUniDateTimePicker::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "date") return ReadText(v, date_);
  if (prop == "time") return ReadText(v, time_);
  return false;
}

void TUniDateTimePicker::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0))
    w.field("kind", kind_ == Kind::Date ? "date" : kind_ == Kind::Time ? "time" : "datetime");
  if (m & own(1)) w.field("date", date_);
  if (m & own(2)) w.field("time", time_);
  if (m & own(3)) w.field("dateFormat", dateFormat_);
  if (m & own(4)) w.field("timeFormat", timeFormat_);
  if (m & own(5)) w.field("readOnly", readOnly_);
}

// ---- check box, radio, progress ----------------------------------------------------------------
TUniCheckBox::TUniCheckBox(Component& owner) : Control(owner) { setBounds(0, 0, 97, 17); }

bool TUniCheckBox::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "checked") return ReadBool(v, checked_);
  return false;
}

void TUniCheckBox::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("caption", caption_);
  if (m & own(1)) w.field("checked", checked_);
}

TUniRadioButton::TUniRadioButton(Component& owner) : Control(owner) { setBounds(0, 0, 113, 17); }

bool TUniRadioButton::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "checked") return ReadBool(v, checked_);
  return false;
}

void TUniRadioButton::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("caption", caption_);
  if (m & own(1)) w.field("checked", checked_);
  if (m & own(2)) w.field("group", group_);
}

TUniProgressBar::TUniProgressBar(Component& owner) : Control(owner) { setBounds(0, 0, 150, 17); }

void TUniProgressBar::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("min", min_);
  if (m & own(1)) w.field("max", max_);
  if (m & own(2)) w.field("position", position_);
  if (m & own(3)) w.field("text", text_);
}

// ---- list box ---------------------------------------------------------------------------------
TUniListBox::TUniListBox(Component& owner) : Control(owner) { setBounds(0, 0, 121, 97); }

void TUniListBox::setItems(std::vector<std::string> items) {
  setProp(items_, std::move(items), own(0));
  if (itemIndex_ >= static_cast<int>(items_.size())) setItemIndex(-1);
}

void TUniListBox::addItem(std::string item) {
  items_.push_back(std::move(item));
  changed(own(0));
}

bool TUniListBox::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "itemIndex") return ReadInt(v, itemIndex_);
  if (prop == "selected") return ReadInts(v, selected_);
  return false;
}

void TUniListBox::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.key("items").stringArray(items_);
  if (m & own(1)) w.field("itemIndex", itemIndex_);
  if (m & own(2)) w.field("multiSelect", multiSelect_);
  if (m & own(3)) w.key("selected").intArray(selected_);
  if (m & own(4)) w.field("html", html_);
}

// ---- grid -------------------------------------------------------------------------------------
TUniDBGrid::TUniDBGrid(Component& owner) : Control(owner) { setBounds(0, 0, 320, 120); }

bool TUniDBGrid::isClass(std::string_view name) const {
  return name == className() || name == "TUniDBGrid";
}

void TUniDBGrid::setRows(std::vector<Row> r) {
  setProp(rows_, std::move(r), own(1));
  if (selRow_ >= static_cast<int>(rows_.size())) setSelRow(-1);
}

void TUniDBGrid::addRow(Row r) {
  rows_.push_back(std::move(r));
  changed(own(1));
}

void TUniDBGrid::setCell(std::size_t row, std::size_t col, std::string text) {
  if (row >= rows_.size()) rows_.resize(row + 1);
  if (col >= rows_[row].size()) rows_[row].resize(col + 1);
  setProp(rows_[row][col], std::move(text), own(1));
}

bool TUniDBGrid::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "selRow") return ReadInt(v, selRow_);
  if (prop == "checkedRows") return ReadInts(v, checkedRows_);
  if (prop == "page") return ReadInt(v, page_);
  return false;
}

void TUniDBGrid::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) {
    w.key("columns").beginArray();
    for (const auto& c : columns_) {
      w.beginObject();
      w.field("field", c.field);
      w.field("title", c.title);
      w.field("width", c.width);
      w.field("align", TextAlignName(c.align));
      w.field("visible", c.visible);
      w.endObject();
    }
    w.endArray();
  }
  if (m & own(1)) {
    w.key("rows").beginArray();
    for (const auto& r : rows_) w.stringArray(r);
    w.endArray();
  }
  if (m & own(2)) w.field("selRow", selRow_);
  if (m & own(3)) w.field("checkboxes", checkboxes_);
  if (m & own(4)) w.key("checkedRows").intArray(checkedRows_);
  if (m & own(5)) w.field("pageSize", pageSize_);
  if (m & own(6)) w.field("page", page_);
  if (m & own(7)) w.field("rowNumbers", rowNumbers_);
  if (m & own(8)) w.field("titles", titles_);
  if (m & own(9)) w.field("rowLines", rowLines_);
  if (m & own(10)) w.field("columnLines", columnLines_);
  if (m & own(11)) w.field("border", border_);
  if (m & own(12)) w.field("title", title_);
  if (m & own(13)) w.field("titleAlign", TextAlignName(titleAlign_));
  if (m & own(14)) w.field("rowHeight", rowHeight_);
  if (m & own(15)) {
    w.key("titleFont");
    if (titleFont_.isDefault()) w.null(); else WriteFontJson(w, titleFont_);
  }
  if (m & own(16)) w.field("multiSelect", multiSelect_);
  if (m & own(17)) w.field("loadMask", loadMask_);
}

// ---- frames -----------------------------------------------------------------------------------
TUniURLFrame::TUniURLFrame(Component& owner) : Control(owner) { setBounds(0, 0, 320, 240); }

void TUniURLFrame::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("url", url_);
  if (m & own(1)) w.field("html", html_);
}

TUniHTMLFrame::TUniHTMLFrame(Component& owner) : Control(owner) { setBounds(0, 0, 320, 240); }

void TUniHTMLFrame::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("html", html_);
  if (m & own(1)) w.field("autoScroll", autoScroll_);
}

TUniPDFFrame::TUniPDFFrame(Component& owner) : Control(owner) { setBounds(0, 0, 320, 240); }

void TUniPDFFrame::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("url", url_);
}

// ---- page control -----------------------------------------------------------------------------
TUniPageControl::TUniPageControl(Component& owner) : Control(owner) { setBounds(0, 0, 289, 193); }

std::vector<TUniTabSheet*> TUniPageControl::pages() const {
  std::vector<TUniTabSheet*> out;
  for (Control* c : children())
    if (auto* t = dynamic_cast<TUniTabSheet*>(c)) out.push_back(t);
  return out;
}

TUniTabSheet* TUniPageControl::activePage() const {
  auto p = pages();
  if (activePage_ < 0 || activePage_ >= static_cast<int>(p.size())) return nullptr;
  return p[static_cast<std::size_t>(activePage_)];
}

void TUniPageControl::setActivePage(TUniTabSheet& sheet) {
  auto p = pages();
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] == &sheet) setActivePageIndex(static_cast<int>(i));
}

bool TUniPageControl::applyClientValue(std::string_view prop, const nlohmann::json& v) {
  if (prop == "activePage") return ReadInt(v, activePage_);
  return false;
}

void TUniPageControl::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("activePage", activePage_);
  if (m & own(1)) w.field("tabsVisible", tabsVisible_);
}

TUniTabSheet::TUniTabSheet(Component& owner) : Control(owner) {}

void TUniTabSheet::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("caption", caption_);
  if (m & own(1)) w.field("tabVisible", tabVisible_);
}

// ---- timer, upload ----------------------------------------------------------------------------
TUniTimer::TUniTimer(Component& owner) : Control(owner) { setVisible(false); }

void TUniTimer::setClientEvent(std::string code) {
  clearClientEvents();
  addClientEvent("timer", std::move(code));
}

void TUniTimer::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("interval", interval_);
  if (m & own(1)) w.field("once", once_);
}

TUniFileUpload::TUniFileUpload(Component& owner)
    : Control(owner), maxSize_(owner.ownerWindow().session().config().defaultUploadLimit) {
  setBounds(0, 0, 240, 26);
}

void TUniFileUpload::execute(std::string_view title) { session().openUpload(*this, title); }

void TUniFileUpload::writeOwnProps(JsonWriter& w, std::uint64_t m) const {
  if (m & own(0)) w.field("caption", caption_);
  if (m & own(1)) w.field("accept", accept_);
  if (m & own(2)) w.field("maxSize", static_cast<std::int64_t>(maxSize_));
}

}  // namespace torvan::webui
