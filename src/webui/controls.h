#pragma once
// The control classes the pages use. Each keeps its own properties, records changes through
// Control::setProp and lists them for the renderer in writeOwnProps.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/text_list.h"
#include "webui/control.h"

namespace torvan::webui {

#define TORVAN_WEBUI_CLASS(Cls, ClientCls)                              \
 public:                                                                \
  std::string_view cls() const override { return ClientCls; }          \
  std::string_view className() const override { return #Cls; }         \
                                                                        \
 protected:                                                             \
  friend class Component;                                               \
  explicit Cls(Component& owner);                                       \
                                                                        \
 public:

enum class CharCase : std::uint8_t { Normal, Lower, Upper };

struct FieldLabel {
  std::string text;
  int width = 100;
  std::string separator;
  std::string align = "left";  // "left", "top", "right"
  Font font;
  bool operator==(const FieldLabel&) const = default;
};

class TUniEdit : public Control {
  TORVAN_WEBUI_CLASS(TUniEdit, "edit")
  const std::string& text() const { return text_; }
  void setText(std::string t);
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool v) { setProp(readOnly_, v, own(1)); }
  int maxLength() const { return maxLength_; }
  void setMaxLength(int v) { setProp(maxLength_, v, own(2)); }
  bool password() const { return password_; }
  void setPassword(bool v) { setProp(password_, v, own(3)); }
  const std::string& inputType() const { return inputType_; }
  void setInputType(std::string v) { setProp(inputType_, std::move(v), own(4)); }
  const std::string& emptyText() const { return emptyText_; }
  void setEmptyText(std::string v) { setProp(emptyText_, std::move(v), own(5)); }
  TextAlign textAlign() const { return textAlign_; }
  void setTextAlign(TextAlign v) { setProp(textAlign_, v, own(6)); }
  CharCase charCase() const { return charCase_; }
  void setCharCase(CharCase v);
  // The built-in field label, or null.
  const FieldLabel* fieldLabel() const { return fieldLabel_.get(); }
  void setFieldLabel(std::optional<FieldLabel> v);
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string text_, inputType_, emptyText_;
  std::unique_ptr<FieldLabel> fieldLabel_;  // rare: kept apart
  int maxLength_ = 0;
  bool readOnly_ = false, password_ = false;
  TextAlign textAlign_ = TextAlign::Left;
  CharCase charCase_ = CharCase::Normal;
};

class TUniNumberEdit : public Control {
  TORVAN_WEBUI_CLASS(TUniNumberEdit, "numberedit")
  const std::string& text() const { return text_; }
  void setText(std::string t) { setProp(text_, std::move(t), own(0)); }
  double value() const;
  void setValue(double v);
  int decimals() const { return decimals_; }
  void setDecimals(int v) { setProp(decimals_, v, own(1)); }
  void setMin(std::optional<double> v) { setProp(min_, v, own(2)); }
  void setMax(std::optional<double> v) { setProp(max_, v, own(3)); }
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool v) { setProp(readOnly_, v, own(4)); }
  void setMaxLength(int v) { setProp(maxLength_, v, own(5)); }
  void setEmptyText(std::string v) { setProp(emptyText_, std::move(v), own(6)); }
  void setTextAlign(TextAlign v) { setProp(textAlign_, v, own(7)); }
  bool border() const { return border_; }
  void setBorder(bool v) { setProp(border_, v, own(8)); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string text_, emptyText_;
  std::optional<double> min_, max_;
  int decimals_ = 2, maxLength_ = 0;
  bool readOnly_ = false, border_ = true;
  TextAlign textAlign_ = TextAlign::Left;
};

class TUniMemo : public Control {
  TORVAN_WEBUI_CLASS(TUniMemo, "memo")
  // The lines; text() joins them with CR LF after each line, as a string list does.
  const util::TextList& lines() const { return lines_; }
  void setLines(util::TextList l) { setProp(lines_, std::move(l), own(0)); }
  std::string text() const { return lines_.text(); }
  void setText(std::string_view t);
  void addLine(std::string line);
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool v) { setProp(readOnly_, v, own(1)); }
  void setMaxLength(int v) { setProp(maxLength_, v, own(2)); }
  const std::string& emptyText() const { return emptyText_; }
  void setEmptyText(std::string v) { setProp(emptyText_, std::move(v), own(3)); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  util::TextList lines_;
  std::string emptyText_;
  int maxLength_ = 0;
  bool readOnly_ = false;
};

class TUniLabel : public Control {
  TORVAN_WEBUI_CLASS(TUniLabel, "label")
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own(0)); }
  bool html() const { return html_; }
  void setHtml(bool v) { setProp(html_, v, own(1)); }
  void setAutoSize(bool v) { setProp(autoSize_, v, own(2)); }
  void setTextAlign(TextAlign v) { setProp(textAlign_, v, own(3)); }
  void setWordWrap(bool v) { setProp(wordWrap_, v, own(4)); }

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string caption_;
  bool html_ = false, autoSize_ = true, wordWrap_ = false;
  TextAlign textAlign_ = TextAlign::Left;
};

class TUniButton : public Control {
  TORVAN_WEBUI_CLASS(TUniButton, "button")
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own(0)); }
  const std::string& icon() const { return icon_; }
  void setIcon(std::string url) { setProp(icon_, std::move(url), own(1)); }

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string caption_, icon_;
};

class TUniSpeedButton : public Control {
  TORVAN_WEBUI_CLASS(TUniSpeedButton, "speedbutton")
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own(0)); }
  const std::string& icon() const { return icon_; }
  void setIcon(std::string url) { setProp(icon_, std::move(url), own(1)); }
  // Loads a picture file of the public files folder (a path relative to it) as the glyph; throws
  // when it is missing or outside.
  void loadGlyph(const std::string& file);
  void setIconAlign(std::string a) { setProp(iconAlign_, std::move(a), own(2)); }
  bool down() const { return down_; }
  void setDown(bool v) { setProp(down_, v, own(3)); }
  void setGroupIndex(int v) { setProp(groupIndex_, v, own(4)); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string caption_, icon_, iconAlign_ = "left";
  int groupIndex_ = 0;
  bool down_ = false;
};

class TUniPanel : public Control {
  TORVAN_WEBUI_CLASS(TUniPanel, "panel")
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own(0)); }
  bool border() const { return border_; }
  void setBorder(bool v) { setProp(border_, v, own(1)); }
  // "none", "single", "solid", "raised", "lowered", "inset", "outset".
  void setBorderStyle(std::string s) { setProp(borderStyle_, std::move(s), own(2)); }
  void setTextAlign(TextAlign v) { setProp(textAlign_, v, own(3)); }
  void setTitleVisible(bool v) { setProp(titleVisible_, v, own(4)); }
  void setTitle(std::string t) { setProp(title_, std::move(t), own(5)); }
  void setCollapsible(bool v) { setProp(collapsible_, v, own(6)); }
  void setCollapsed(bool v) { setProp(collapsed_, v, own(7)); }

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string caption_, borderStyle_ = "single", title_;
  TextAlign textAlign_ = TextAlign::Center;
  bool border_ = true, titleVisible_ = false, collapsible_ = false, collapsed_ = false;
};

class TUniSimplePanel : public Control {
  TORVAN_WEBUI_CLASS(TUniSimplePanel, "simplepanel")
};

class TUniGroupBox : public Control {
  TORVAN_WEBUI_CLASS(TUniGroupBox, "groupbox")
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own(0)); }

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string caption_;
};

class TUniScrollBox : public Control {
  TORVAN_WEBUI_CLASS(TUniScrollBox, "scrollbox")
  bool border() const { return border_; }
  // Without a border the client area is the whole box, so children sit where they were placed.
  void setBorder(bool v) { setProp(border_, v, own(0)); }

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  bool border_ = true;
};

class TUniImage : public Control {
  TORVAN_WEBUI_CLASS(TUniImage, "image")
  const std::string& url() const { return url_; }
  void setUrl(std::string u) { setProp(url_, std::move(u), own(0)); }
  // Shows a picture file of the public files folder (a path relative to it); throws when it is
  // missing or outside.
  void loadFromFile(const std::string& file);
  bool stretch() const { return stretch_; }
  void setStretch(bool v) { setProp(stretch_, v, own(1)); }
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool v) { setProp(autoSize_, v, own(2)); }
  void setProportional(bool v) { setProp(proportional_, v, own(3)); }

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string url_;
  bool stretch_ = false, autoSize_ = false, proportional_ = false;
};

class TUniComboBox : public Control {
  TORVAN_WEBUI_CLASS(TUniComboBox, "combobox")
  const std::vector<std::string>& items() const { return items_; }
  void setItems(std::vector<std::string> items) { setProp(items_, std::move(items), own(0)); }
  void addItem(std::string item);
  int itemIndex() const { return itemIndex_; }
  // Also sets the text to the chosen item (or empty for -1).
  void setItemIndex(int i);
  const std::string& text() const { return text_; }
  void setText(std::string t) { setProp(text_, std::move(t), own(2)); }
  bool editable() const { return editable_; }
  void setEditable(bool v) { setProp(editable_, v, own(3)); }
  void setReadOnly(bool v) { setProp(readOnly_, v, own(4)); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::vector<std::string> items_;
  std::string text_;
  int itemIndex_ = -1;
  bool editable_ = true, readOnly_ = false;
};

class TUniDateTimePicker : public Control {
  TORVAN_WEBUI_CLASS(TUniDateTimePicker, "datetime")
  enum class Kind : std::uint8_t { Date, Time, DateTime };
  Kind kind() const { return kind_; }
  void setKind(Kind k) { setProp(kind_, k, own(0)); }
  const std::string& date() const { return date_; }  // "yyyy-MM-dd"
  void setDate(std::string d) { setProp(date_, std::move(d), own(1)); }
  const std::string& time() const { return time_; }  // "HH:mm:ss"
  void setTime(std::string t) { setProp(time_, std::move(t), own(2)); }
  void setDateFormat(std::string f) { setProp(dateFormat_, std::move(f), own(3)); }
  void setTimeFormat(std::string f) { setProp(timeFormat_, std::move(f), own(4)); }
  void setReadOnly(bool v) { setProp(readOnly_, v, own(5)); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string date_, time_, dateFormat_ = "yyyy-MM-dd", timeFormat_ = "HH:mm:ss";
  Kind kind_ = Kind::Date;
  bool readOnly_ = false;
};

class TUniCheckBox : public Control {
  TORVAN_WEBUI_CLASS(TUniCheckBox, "checkbox")
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own(0)); }
  bool checked() const { return checked_; }
  void setChecked(bool v) { setProp(checked_, v, own(1)); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string caption_;
  bool checked_ = false;
};

class TUniRadioButton : public Control {
  TORVAN_WEBUI_CLASS(TUniRadioButton, "radio")
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own(0)); }
  bool checked() const { return checked_; }
  void setChecked(bool v) { setProp(checked_, v, own(1)); }
  void setGroup(std::string g) { setProp(group_, std::move(g), own(2)); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string caption_, group_;
  bool checked_ = false;
};

class TUniProgressBar : public Control {
  TORVAN_WEBUI_CLASS(TUniProgressBar, "progress")
  int min() const { return min_; }
  int max() const { return max_; }
  int position() const { return position_; }
  void setMin(int v) { setProp(min_, v, own(0)); }
  void setMax(int v) { setProp(max_, v, own(1)); }
  void setPosition(int v) { setProp(position_, v, own(2)); }
  const std::string& text() const { return text_; }
  void setText(std::string t) { setProp(text_, std::move(t), own(3)); }

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string text_;
  int min_ = 0, max_ = 100, position_ = 0;
};

class TUniListBox : public Control {
  TORVAN_WEBUI_CLASS(TUniListBox, "listbox")
  const std::vector<std::string>& items() const { return items_; }
  void setItems(std::vector<std::string> items);
  void addItem(std::string item);
  void clearItems() { setItems({}); }
  int itemIndex() const { return itemIndex_; }
  void setItemIndex(int i) { setProp(itemIndex_, i, own(1)); }
  bool multiSelect() const { return multiSelect_; }
  void setMultiSelect(bool v) { setProp(multiSelect_, v, own(2)); }
  const std::vector<int>& selected() const { return selected_; }
  void setSelected(std::vector<int> s) { setProp(selected_, std::move(s), own(3)); }
  bool html() const { return html_; }
  void setHtml(bool v) { setProp(html_, v, own(4)); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::vector<std::string> items_;
  std::vector<int> selected_;
  int itemIndex_ = -1;
  bool multiSelect_ = false, html_ = false;
};

struct GridColumn {
  std::string field;
  std::string title;
  int width = 64;
  TextAlign align = TextAlign::Left;
  bool visible = true;
  bool operator==(const GridColumn&) const = default;
};

class TUniDBGrid : public Control {
  TORVAN_WEBUI_CLASS(TUniDBGrid, "grid")
  using Row = std::vector<std::string>;
  const std::vector<GridColumn>& columns() const { return columns_; }
  void setColumns(std::vector<GridColumn> c) { setProp(columns_, std::move(c), own(0)); }
  const std::vector<Row>& rows() const { return rows_; }
  void setRows(std::vector<Row> r);
  void addRow(Row r);
  void setCell(std::size_t row, std::size_t col, std::string text);
  int selRow() const { return selRow_; }
  void setSelRow(int r) { setProp(selRow_, r, own(2)); }
  bool checkboxes() const { return checkboxes_; }
  void setCheckboxes(bool v) { setProp(checkboxes_, v, own(3)); }
  const std::vector<int>& checkedRows() const { return checkedRows_; }
  void setCheckedRows(std::vector<int> r) { setProp(checkedRows_, std::move(r), own(4)); }
  int pageSize() const { return pageSize_; }
  void setPageSize(int v) { setProp(pageSize_, v, own(5)); }
  int page() const { return page_; }
  void setPage(int v) { setProp(page_, v, own(6)); }
  void setRowNumbers(bool v) { setProp(rowNumbers_, v, own(7)); }
  void setTitles(bool v) { setProp(titles_, v, own(8)); }
  void setRowLines(bool v) { setProp(rowLines_, v, own(9)); }
  void setColumnLines(bool v) { setProp(columnLines_, v, own(10)); }
  void setBorder(bool v) { setProp(border_, v, own(11)); }
  void setTitle(std::string t) { setProp(title_, std::move(t), own(12)); }
  void setTitleAlign(TextAlign a) { setProp(titleAlign_, a, own(13)); }
  void setRowHeight(int h) { setProp(rowHeight_, h, own(14)); }
  void setTitleFont(Font f) { setProp(titleFont_, std::move(f), own(15)); }
  bool multiSelect() const { return multiSelect_; }
  void setMultiSelect(bool v) { setProp(multiSelect_, v, own(16)); }
  void setLoadMask(std::string t) { setProp(loadMask_, std::move(t), own(17)); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;
  bool isClass(std::string_view name) const override;

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::vector<GridColumn> columns_;
  std::vector<Row> rows_;
  std::vector<int> checkedRows_;
  std::string title_, loadMask_;
  Font titleFont_;
  int selRow_ = -1, pageSize_ = 0, page_ = 0, rowHeight_ = 0;
  TextAlign titleAlign_ = TextAlign::Left;
  bool checkboxes_ = false, rowNumbers_ = false, titles_ = true, rowLines_ = true,
       columnLines_ = true, border_ = true, multiSelect_ = false;
};

class TUniStringGrid : public TUniDBGrid {
 public:
  std::string_view className() const override { return "TUniStringGrid"; }

 protected:
  friend class Component;
  explicit TUniStringGrid(Component& owner) : TUniDBGrid(owner) {}
};

class TUniURLFrame : public Control {
  TORVAN_WEBUI_CLASS(TUniURLFrame, "urlframe")
  const std::string& url() const { return url_; }
  void setUrl(std::string u) { setProp(url_, std::move(u), own(0)); }
  const std::string& html() const { return html_; }
  void setHtml(std::string h) { setProp(html_, std::move(h), own(1)); }

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string url_, html_;
};

class TUniHTMLFrame : public Control {
  TORVAN_WEBUI_CLASS(TUniHTMLFrame, "htmlframe")
  const std::string& html() const { return html_; }
  void setHtml(std::string h) { setProp(html_, std::move(h), own(0)); }
  void setAutoScroll(bool v) { setProp(autoScroll_, v, own(1)); }

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string html_;
  bool autoScroll_ = false;
};

class TUniPDFFrame : public Control {
  TORVAN_WEBUI_CLASS(TUniPDFFrame, "pdfframe")
  const std::string& url() const { return url_; }
  void setUrl(std::string u) { setProp(url_, std::move(u), own(0)); }

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string url_;
};

class TUniTabSheet;

class TUniPageControl : public Control {
  TORVAN_WEBUI_CLASS(TUniPageControl, "pagecontrol")
  // Tab sheets are the children of class TUniTabSheet, in order.
  std::vector<TUniTabSheet*> pages() const;
  int activePageIndex() const { return activePage_; }
  void setActivePageIndex(int i) { setProp(activePage_, i, own(0)); }
  TUniTabSheet* activePage() const;
  void setActivePage(TUniTabSheet& sheet);
  void setTabsVisible(bool v) { setProp(tabsVisible_, v, own(1)); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  int activePage_ = 0;
  bool tabsVisible_ = true;
};

class TUniTabSheet : public Control {
  TORVAN_WEBUI_CLASS(TUniTabSheet, "tabsheet")
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own(0)); }
  void setTabVisible(bool v) { setProp(tabVisible_, v, own(1)); }
  void setPageControl(TUniPageControl& pc) { setParent(&pc); }

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string caption_;
  bool tabVisible_ = true;
};

// Browser-side timer: the browser counts; each tick runs the client event "timer" and, when a
// server handler for "timer" exists, sends the event.
class TUniTimer : public Control {
  TORVAN_WEBUI_CLASS(TUniTimer, "timer")
  int interval() const { return interval_; }
  void setInterval(int ms) { setProp(interval_, ms, own(0)); }
  bool runOnce() const { return once_; }
  void setRunOnce(bool v) { setProp(once_, v, own(1)); }
  // The tick's client event text (a function expression).
  void setClientEvent(std::string code);

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  int interval_ = 1000;
  bool once_ = false;
};

// Upload control: the browser posts the chosen file; the completion handler receives the server
// file and the original name.
class TUniFileUpload : public Control {
  TORVAN_WEBUI_CLASS(TUniFileUpload, "fileupload")
  using CompletedHandler =
      std::function<void(WebSession&, const std::string& serverPath, const std::string& name)>;
  void setCaption(std::string c) { setProp(caption_, std::move(c), own(0)); }
  void setAccept(std::string a) { setProp(accept_, std::move(a), own(1)); }
  std::size_t maxSize() const { return maxSize_; }
  void setMaxSize(std::size_t bytes) { setProp(maxSize_, bytes, own(2)); }
  // Opens the upload dialog in the browser.
  void execute(std::string_view title = {});
  CompletedHandler onCompleted;

 protected:
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override;

 private:
  std::string caption_ = "Upload", accept_;
  std::size_t maxSize_;
};

#undef TORVAN_WEBUI_CLASS

}  // namespace torvan::webui
