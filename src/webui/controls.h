/*
 * Holds the server-side state of browser widgets and turns it into protocol output. Server code
 * calls a setter, which hands the member, the new value and a change bit to the base class;
 * writeOwnProps then takes a mask of such bits and writes from the class's table through
 * writeRows. Values coming back from the browser enter by name through applyClientValue,
 * overridden where a class handles its own, as the edits, the lists and the grid do. The
 * constructors are protected, so objects are made through Component. An inline setter built on
 * setProp touches one member, so related members, such as an item list and the index into it, need
 * separate calls.
 */
#pragma once
// The control classes the pages use. Each keeps its own properties, names their change bits in
// its enum Bit and records changes through Control::setProp; its property table (ownProps() in
// controls.cpp) gives each bit its protocol name and writer, in the order of the enum.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/text_list.h"
#include "webui/control.h"

namespace torvan::webui {

// Starts a control class and ends in the public section, so the enum and accessors that follow it
// are public. The constructor is protected and Component is a friend, so Component can create the
// control while ordinary code cannot. The stringizing operator makes className() from the argument
// itself: TUniEdit gives "TUniEdit", while cls() gives the client name "edit". The table is typed
// on Cls, so its writers get the object as its real class without a cast. The comment inside uses
// the block form because the backslashes join the lines first, and a line comment would swallow
// the rest of the macro.
#define TORVAN_WEBUI_CLASS(Cls, ClientCls)                                   \
 public:                                                                     \
  std::string_view cls() const override { return ClientCls; }               \
  std::string_view className() const override { return #Cls; }              \
  /* The property table of the class's own properties (controls.cpp). */    \
  static std::span<const PropRow<Cls>> ownProps();                           \
                                                                             \
 protected:                                                                  \
  friend class Component;                                                    \
  explicit Cls(Component& owner);                                            \
  void writeOwnProps(JsonWriter& w, std::uint64_t mask) const override {     \
    writeRows(w, mask, kOwnBit, *this, ownProps());                          \
  }                                                                          \
                                                                             \
 public:

enum class CharCase : std::uint8_t { Normal, Lower, Upper };

// A plain value that an edit takes as a whole through setFieldLabel. To change only the width,
// copy the current label, edit the copy and pass it back. The defaults give a label of width 100
// on the left with no separator.
struct FieldLabel {
  std::string text;
  int width = 100;
  std::string separator;
  std::string align = "left";  // "left", "top", "right"
  Font font;
  // Compares every member, so Font must be comparable too. A member added later joins the
  // comparison by itself.
  bool operator==(const FieldLabel&) const = default;
};

// Single-line text input. Besides the text it keeps presentation settings, each with its own bit,
// so a change of one setting can be recorded without marking the text.
class TUniEdit : public Control {
  TORVAN_WEBUI_CLASS(TUniEdit, "edit")
  enum Bit : int {
    // kBitCount must stay last: the bits count up from 0, so it equals their number, 9 here. The
    // enum is scoped to its class, which is why kText can be 0 here and 3 in TUniProgressBar
    // without a clash.
    kText, kReadOnly, kMaxLength, kPassword, kInputType, kEmptyText, kTextAlign, kCharCase,
    kFieldLabel, kBitCount
  };
  // Returns a reference into the control, not a copy. Take a std::string copy when the old text is
  // still needed after a setText.
  const std::string& text() const { return text_; }
  void setText(std::string t);
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool v) { setProp(readOnly_, v, own<kReadOnly>()); }
  int maxLength() const { return maxLength_; }
  void setMaxLength(int v) { setProp(maxLength_, v, own<kMaxLength>()); }
  bool password() const { return password_; }
  // Independent of inputType_: turning password_ on or off leaves the input type string as it was,
  // and setInputType leaves password_ alone.
  void setPassword(bool v) { setProp(password_, v, own<kPassword>()); }
  const std::string& inputType() const { return inputType_; }
  void setInputType(std::string v) { setProp(inputType_, std::move(v), own<kInputType>()); }
  const std::string& emptyText() const { return emptyText_; }
  void setEmptyText(std::string v) { setProp(emptyText_, std::move(v), own<kEmptyText>()); }
  TextAlign textAlign() const { return textAlign_; }
  void setTextAlign(TextAlign v) { setProp(textAlign_, v, own<kTextAlign>()); }
  CharCase charCase() const { return charCase_; }
  void setCharCase(CharCase v);
  // The built-in field label, or null.
  const FieldLabel* fieldLabel() const { return fieldLabel_.get(); }
  // An optional without a value stands for no label, matching the null that fieldLabel() returns.
  // Do not keep a pointer from fieldLabel() across this call, since the label it points to may be
  // replaced or destroyed.
  void setFieldLabel(std::optional<FieldLabel> v);
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 private:
  SharedText text_, inputType_, emptyText_;
  // Null when the edit has no label, so such an edit pays for one pointer instead of three strings
  // and a font. Two unique_ptrs compare by address, so whether a label has really changed must be
  // decided on the FieldLabel values, not on the pointers.
  std::unique_ptr<FieldLabel> fieldLabel_;  // rare: kept apart
  int maxLength_ = 0;
  bool readOnly_ = false, password_ = false;
  TextAlign textAlign_ = TextAlign::Left;
  CharCase charCase_ = CharCase::Normal;
};

// Number input whose only stored value is its text. There is no numeric member, so value() and
// setValue() have to work through text_, and the server sees what the user typed even while it is
// not a finished number.
class TUniNumberEdit : public Control {
  TORVAN_WEBUI_CLASS(TUniNumberEdit, "numberedit")
  enum Bit : int {
    kText, kDecimals, kMin, kMax, kReadOnly, kMaxLength, kEmptyText, kTextAlign, kBorder, kBitCount
  };
  const std::string& text() const { return text_; }
  // Stores the string as given: no parsing, rounding or check against min_ and max_ happens here.
  // Use setValue when the caller has a number.
  void setText(std::string t) { setProp(text_, std::move(t), own<kText>()); }
  double value() const;
  void setValue(double v);
  int decimals() const { return decimals_; }
  // Changes the setting only and does not rewrite the text: with text "1.50", setDecimals(3)
  // leaves text() at "1.50" until a new text or value is set.
  void setDecimals(int v) { setProp(decimals_, v, own<kDecimals>()); }
  // An empty optional means there is no lower bound, which keeps 0 usable as a real bound. The
  // stored text is not adjusted to a new bound; the same holds for setMax.
  void setMin(std::optional<double> v) { setProp(min_, v, own<kMin>()); }
  void setMax(std::optional<double> v) { setProp(max_, v, own<kMax>()); }
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool v) { setProp(readOnly_, v, own<kReadOnly>()); }
  void setMaxLength(int v) { setProp(maxLength_, v, own<kMaxLength>()); }
  void setEmptyText(std::string v) { setProp(emptyText_, std::move(v), own<kEmptyText>()); }
  void setTextAlign(TextAlign v) { setProp(textAlign_, v, own<kTextAlign>()); }
  bool border() const { return border_; }
  void setBorder(bool v) { setProp(border_, v, own<kBorder>()); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 private:
  SharedText text_, emptyText_;
  std::optional<double> min_, max_;
  int decimals_ = 2, maxLength_ = 0;
  bool readOnly_ = false, border_ = true;
  TextAlign textAlign_ = TextAlign::Left;
};

// Multi-line text kept as a list of lines rather than one string. Setting the lines marks kText,
// as there is no separate bit for them: to the protocol they are the memo's text.
class TUniMemo : public Control {
  TORVAN_WEBUI_CLASS(TUniMemo, "memo")
  enum Bit : int { kText, kReadOnly, kMaxLength, kEmptyText, kBitCount };
  // The lines; text() joins them with CR LF after each line, as a string list does.
  const util::TextList& lines() const { return lines_; }
  void setLines(util::TextList l) { setProp(lines_, std::move(l), own<kText>()); }
  // Builds a new string on each call, hence the return by value. The lines "a" and "b" give "a",
  // CR LF, "b", CR LF, so the result ends in a line break; compare or loop over lines() where that
  // matters or the text is long.
  std::string text() const { return lines_.text(); }
  void setText(std::string_view t);
  void addLine(std::string line);
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool v) { setProp(readOnly_, v, own<kReadOnly>()); }
  void setMaxLength(int v) { setProp(maxLength_, v, own<kMaxLength>()); }
  const std::string& emptyText() const { return emptyText_; }
  void setEmptyText(std::string v) { setProp(emptyText_, std::move(v), own<kEmptyText>()); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 private:
  util::TextList lines_;
  SharedText emptyText_;
  int maxLength_ = 0;
  bool readOnly_ = false;
};

// Text display with no applyClientValue of its own, so it has no handling for a caption coming
// back from the browser. The caption and the html_ flag have separate bits; switching html_ does
// not convert a caption already set.
class TUniLabel : public Control {
  TORVAN_WEBUI_CLASS(TUniLabel, "label")
  enum Bit : int { kCaption, kHtml, kAutoSize, kTextAlign, kWordWrap, kBitCount };
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own<kCaption>()); }
  bool html() const { return html_; }
  void setHtml(bool v) { setProp(html_, v, own<kHtml>()); }
  void setAutoSize(bool v) { setProp(autoSize_, v, own<kAutoSize>()); }
  void setTextAlign(TextAlign v) { setProp(textAlign_, v, own<kTextAlign>()); }
  void setWordWrap(bool v) { setProp(wordWrap_, v, own<kWordWrap>()); }

 private:
  SharedText caption_;
  bool html_ = false, autoSize_ = true, wordWrap_ = false;
  TextAlign textAlign_ = TextAlign::Left;
};

// Push button holding a caption and an icon URL, both empty at first. A click is not state, so
// nothing here records one.
class TUniButton : public Control {
  TORVAN_WEBUI_CLASS(TUniButton, "button")
  enum Bit : int { kCaption, kIcon, kBitCount };
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own<kCaption>()); }
  const std::string& icon() const { return icon_; }
  void setIcon(std::string url) { setProp(icon_, std::move(url), own<kIcon>()); }

 private:
  SharedText caption_, icon_;
};

// Button that can also stay pressed: down_ is real state, which is why this class overrides
// applyClientValue and TUniButton does not.
class TUniSpeedButton : public Control {
  TORVAN_WEBUI_CLASS(TUniSpeedButton, "speedbutton")
  enum Bit : int { kCaption, kIcon, kIconAlign, kDown, kGroupIndex, kBitCount };
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own<kCaption>()); }
  const std::string& icon() const { return icon_; }
  void setIcon(std::string url) { setProp(icon_, std::move(url), own<kIcon>()); }
  // Loads a picture file of the public files folder (a path relative to it) as the glyph; throws
  // when it is missing or outside.
  void loadGlyph(const std::string& file);
  void setIconAlign(std::string a) { setProp(iconAlign_, std::move(a), own<kIconAlign>()); }
  bool down() const { return down_; }
  // Changes this button alone. The setter does not look at groupIndex_ or at other buttons, so
  // server code that moves the pressed state within a group also calls setDown(false) on the
  // button that had it.
  void setDown(bool v) { setProp(down_, v, own<kDown>()); }
  void setGroupIndex(int v) { setProp(groupIndex_, v, own<kGroupIndex>()); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 private:
  SharedText caption_, icon_, iconAlign_{"left"};
  int groupIndex_ = 0;
  bool down_ = false;
};

// Container with two separate texts: caption_, and title_ with its own visibility flag. Setting a
// title does not turn titleVisible_ on, and it starts off, so showing a title takes both setTitle
// and setTitleVisible(true).
class TUniPanel : public Control {
  TORVAN_WEBUI_CLASS(TUniPanel, "panel")
  enum Bit : int {
    kCaption, kBorder, kBorderStyle, kTextAlign, kTitleVisible, kTitle, kCollapsible, kCollapsed,
    kBitCount
  };
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own<kCaption>()); }
  bool border() const { return border_; }
  void setBorder(bool v) { setProp(border_, v, own<kBorder>()); }
  // "none", "single", "solid", "raised", "lowered", "inset", "outset".
  void setBorderStyle(std::string s) { setProp(borderStyle_, std::move(s), own<kBorderStyle>()); }
  void setTextAlign(TextAlign v) { setProp(textAlign_, v, own<kTextAlign>()); }
  void setTitleVisible(bool v) { setProp(titleVisible_, v, own<kTitleVisible>()); }
  void setTitle(std::string t) { setProp(title_, std::move(t), own<kTitle>()); }
  void setCollapsible(bool v) { setProp(collapsible_, v, own<kCollapsible>()); }
  // Does not depend on collapsible_, so the two can be set in either order. The class has no
  // applyClientValue of its own, so collapsed_ holds what server code last set.
  void setCollapsed(bool v) { setProp(collapsed_, v, own<kCollapsed>()); }

 private:
  SharedText caption_, borderStyle_{"single"}, title_;
  // Center here, whereas the edits, labels and grid titles in this header start at Left.
  TextAlign textAlign_ = TextAlign::Center;
  bool border_ = true, titleVisible_ = false, collapsible_ = false, collapsed_ = false;
};

// Adds no properties, so it has no Bit enum. The macro still declares ownProps() and writeOwnProps
// calls it, so the function must be defined even if its table is empty.
class TUniSimplePanel : public Control {
  TORVAN_WEBUI_CLASS(TUniSimplePanel, "simplepanel")
};

class TUniGroupBox : public Control {
  TORVAN_WEBUI_CLASS(TUniGroupBox, "groupbox")
  enum Bit : int { kCaption, kBitCount };
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own<kCaption>()); }

 private:
  SharedText caption_;
};

// Container that can also act as a drawer. Its client handling matters for the drawer: the browser
// may close it by itself, and the server learns of that only through the reported "visible" value.
class TUniScrollBox : public Control {
  TORVAN_WEBUI_CLASS(TUniScrollBox, "scrollbox")
  enum Bit : int { kBorder, kDrawer, kBitCount };
  bool border() const { return border_; }
  // Without a border the client area is the whole box, so children sit where they were placed.
  void setBorder(bool v) { setProp(border_, v, own<kBorder>()); }
  // A drawer: docked to a side, it slides in over the page, and the browser closes it on a tap
  // outside it or Escape (reporting "visible" false).
  bool drawer() const { return drawer_; }
  void setDrawer(bool v) { setProp(drawer_, v, own<kDrawer>()); }
  // Follows drawer_ directly, so the answer changes as soon as setDrawer is called and there is no
  // second flag to keep in step.
  bool overlays() const override { return drawer_; }
  bool applyClientValue(std::string_view prop, const nlohmann::json& v) override;

 private:
  bool border_ = true;
  bool drawer_ = false;
};

// Picture display driven by a URL. The three sizing flags are independent and all start off;
// setting one neither sets nor clears another.
class TUniImage : public Control {
  TORVAN_WEBUI_CLASS(TUniImage, "image")
  enum Bit : int { kUrl, kStretch, kAutoSize, kProportional, kBitCount };
  const std::string& url() const { return url_; }
  void setUrl(std::string u) { setProp(url_, std::move(u), own<kUrl>()); }
  // Shows a picture file of the public files folder (a path relative to it); throws when it is
  // missing or outside.
  void loadFromFile(const std::string& file);
  bool stretch() const { return stretch_; }
  void setStretch(bool v) { setProp(stretch_, v, own<kStretch>()); }
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool v) { setProp(autoSize_, v, own<kAutoSize>()); }
  void setProportional(bool v) { setProp(proportional_, v, own<kProportional>()); }

 private:
  SharedText url_;
  bool stretch_ = false, autoSize_ = false, proportional_ = false;
};

// Drop-down whose items, chosen index and text are three separate members. The text needs its own
// place because an editable box, the default, can hold text that matches no item.
class TUniComboBox : public Control {
  TORVAN_WEBUI_CLASS(TUniComboBox, "combobox")
  enum Bit : int { kItems, kItemIndex, kText, kEditable, kReadOnly, kBitCount };
  const std::vector<std::string>& items() const { return items_; }
  // Replaces the list only; itemIndex_ and text_ keep their values. Fill the items first and then
  // call setItemIndex, which takes the text from the list: with "Red" and "Green", setItemIndex(1)
  // makes the text "Green".
  void setItems(std::vector<std::string> items) {
    setProp(items_, std::move(items), own<kItems>());
  }
  void addItem(std::string item);
  int itemIndex() const { return itemIndex_; }
  // Also sets the text to the chosen item (or empty for -1).
  void setItemIndex(int i);
  const std::string& text() const { return text_; }
  // Leaves itemIndex_ as it is, unlike setItemIndex, which sets both. Use setItemIndex to choose a
  // listed item.
  void setText(std::string t) { setProp(text_, std::move(t), own<kText>()); }
  bool editable() const { return editable_; }
  void setEditable(bool v) { setProp(editable_, v, own<kEditable>()); }
  void setReadOnly(bool v) { setProp(readOnly_, v, own<kReadOnly>()); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 private:
  std::vector<std::string> items_;
  SharedText text_;
  int itemIndex_ = -1;
  bool editable_ = true, readOnly_ = false;
};

// Date, time or combined picker, chosen by kind_. Date and time stay separate strings in each
// kind, so switching the kind loses neither of them.
class TUniDateTimePicker : public Control {
  TORVAN_WEBUI_CLASS(TUniDateTimePicker, "datetime")
  enum Bit : int { kKind, kDate, kTime, kDateFormat, kTimeFormat, kReadOnly, kBitCount };
  enum class Kind : std::uint8_t { Date, Time, DateTime };
  Kind kind() const { return kind_; }
  void setKind(Kind k) { setProp(kind_, k, own<kKind>()); }
  const std::string& date() const { return date_; }  // "yyyy-MM-dd"
  // Stores the string unchecked, so the caller must supply the fixed form noted at the getter;
  // setTime works the same way.
  void setDate(std::string d) { setProp(date_, std::move(d), own<kDate>()); }
  const std::string& time() const { return time_; }  // "HH:mm:ss"
  void setTime(std::string t) { setProp(time_, std::move(t), own<kTime>()); }
  // A display format only. It starts out equal to the storage form but is a separate setting:
  // after setDateFormat("dd.MM.yyyy"), date() still returns the string it held before. In these
  // patterns MM is the month and mm the minutes.
  void setDateFormat(std::string f) { setProp(dateFormat_, std::move(f), own<kDateFormat>()); }
  void setTimeFormat(std::string f) { setProp(timeFormat_, std::move(f), own<kTimeFormat>()); }
  void setReadOnly(bool v) { setProp(readOnly_, v, own<kReadOnly>()); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 private:
  SharedText date_, time_, dateFormat_{"yyyy-MM-dd"}, timeFormat_{"HH:mm:ss"};
  Kind kind_ = Kind::Date;
  bool readOnly_ = false;
};

// Two-state box that starts unchecked with an empty caption. checked_ can be set from the server
// or reported by the browser, so read it when it is needed instead of keeping a copy.
class TUniCheckBox : public Control {
  TORVAN_WEBUI_CLASS(TUniCheckBox, "checkbox")
  enum Bit : int { kCaption, kChecked, kBitCount };
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own<kCaption>()); }
  bool checked() const { return checked_; }
  void setChecked(bool v) { setProp(checked_, v, own<kChecked>()); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 private:
  SharedText caption_;
  bool checked_ = false;
};

// One choice among several, tied together by a group name instead of by a list of buttons.
class TUniRadioButton : public Control {
  TORVAN_WEBUI_CLASS(TUniRadioButton, "radio")
  enum Bit : int { kCaption, kChecked, kGroup, kBitCount };
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own<kCaption>()); }
  bool checked() const { return checked_; }
  // Touches this button only and does not search for others with the same group_. When server code
  // moves the choice, it also calls setChecked(false) on the button chosen before.
  void setChecked(bool v) { setProp(checked_, v, own<kChecked>()); }
  void setGroup(std::string g) { setProp(group_, std::move(g), own<kGroup>()); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 private:
  SharedText caption_, group_;
  bool checked_ = false;
};

// Display of progress between two integer bounds, with an optional text. With the default range of
// 0 to 100, position 25 is a quarter of the way.
class TUniProgressBar : public Control {
  TORVAN_WEBUI_CLASS(TUniProgressBar, "progress")
  enum Bit : int { kMin, kMax, kPosition, kText, kBitCount };
  int min() const { return min_; }
  int max() const { return max_; }
  int position() const { return position_; }
  void setMin(int v) { setProp(min_, v, own<kMin>()); }
  void setMax(int v) { setProp(max_, v, own<kMax>()); }
  // Stores the value without clamping it to min_ and max_. So setMin, setMax and setPosition can
  // be called in any order while a new range is set up, but the caller has to keep the position
  // inside it.
  void setPosition(int v) { setProp(position_, v, own<kPosition>()); }
  const std::string& text() const { return text_; }
  void setText(std::string t) { setProp(text_, std::move(t), own<kText>()); }

 private:
  SharedText text_;
  int min_ = 0, max_ = 100, position_ = 0;
};

// List that keeps two kinds of choice: itemIndex_, a single position starting at -1 for none, and
// selected_, a list of positions.
class TUniListBox : public Control {
  TORVAN_WEBUI_CLASS(TUniListBox, "listbox")
  enum Bit : int { kItems, kItemIndex, kMultiSelect, kSelected, kHtml, kBitCount };
  const std::vector<std::string>& items() const { return items_; }
  void setItems(std::vector<std::string> items);
  void addItem(std::string item);
  // Goes through setItems with an empty vector, so clearing and replacing share one path and
  // whatever setItems does for a new list is done here too.
  void clearItems() { setItems({}); }
  int itemIndex() const { return itemIndex_; }
  void setItemIndex(int i) { setProp(itemIndex_, i, own<kItemIndex>()); }
  bool multiSelect() const { return multiSelect_; }
  void setMultiSelect(bool v) { setProp(multiSelect_, v, own<kMultiSelect>()); }
  const std::vector<int>& selected() const { return selected_; }
  // Independent of itemIndex_: selecting 0 and 2 here leaves the single index where it was. The
  // positions are stored as given, without sorting or removing duplicates.
  void setSelected(std::vector<int> s) { setProp(selected_, std::move(s), own<kSelected>()); }
  bool html() const { return html_; }
  void setHtml(bool v) { setProp(html_, v, own<kHtml>()); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 private:
  std::vector<std::string> items_;
  std::vector<int> selected_;
  int itemIndex_ = -1;
  bool multiSelect_ = false, html_ = false;
};

// One grid column as a value. The grid takes its columns as a whole vector under one bit, so to
// widen one column, copy columns(), change the copy and pass it to setColumns.
struct GridColumn {
  std::string field;
  std::string title;
  int width = 64;
  TextAlign align = TextAlign::Left;
  bool visible = true;
  // Also what lets whole column vectors be compared with ==, since vector equality compares
  // element by element.
  bool operator==(const GridColumn&) const = default;
};

// Table of text cells with columns, a current row, check marks and paging state. Nothing here
// holds a data source: server code pushes the rows in as strings, already formatted for display.
class TUniDBGrid : public Control {
  TORVAN_WEBUI_CLASS(TUniDBGrid, "grid")
  enum Bit : int {
    // The largest bit set in this header: kBitCount is 18. All own bits must fit, together with
    // those of the base class, in the 64-bit mask that writeOwnProps receives.
    kColumns, kRows, kSelRow, kCheckboxes, kCheckedRows, kPageSize, kPage, kRowNumbers, kTitles,
    kRowLines, kColumnLines, kBorder, kTitle, kTitleAlign, kRowHeight, kTitleFont, kMultiSelect,
    kLoadMask, kBitCount
  };
  using Row = std::vector<std::string>;
  const std::vector<GridColumn>& columns() const { return columns_; }
  void setColumns(std::vector<GridColumn> c) { setProp(columns_, std::move(c), own<kColumns>()); }
  // Refers to the grid's own vector. A later setRows or addRow can invalidate references and
  // iterators into it, so finish reading first or copy the rows.
  const std::vector<Row>& rows() const { return rows_; }
  // Takes the rows by value, so move a large table in; passing a named vector without std::move
  // copies every cell string.
  void setRows(std::vector<Row> r);
  void addRow(Row r);
  void setCell(std::size_t row, std::size_t col, std::string text);
  int selRow() const { return selRow_; }
  // Changes the current row only. Check marks are kept apart in checkedRows_, so moving to row 2
  // leaves rows 0 and 1 checked if they were.
  void setSelRow(int r) { setProp(selRow_, r, own<kSelRow>()); }
  bool checkboxes() const { return checkboxes_; }
  void setCheckboxes(bool v) { setProp(checkboxes_, v, own<kCheckboxes>()); }
  const std::vector<int>& checkedRows() const { return checkedRows_; }
  void setCheckedRows(std::vector<int> r) {
    setProp(checkedRows_, std::move(r), own<kCheckedRows>());
  }
  int pageSize() const { return pageSize_; }
  void setPageSize(int v) { setProp(pageSize_, v, own<kPageSize>()); }
  int page() const { return page_; }
  void setPage(int v) { setProp(page_, v, own<kPage>()); }
  void setRowNumbers(bool v) { setProp(rowNumbers_, v, own<kRowNumbers>()); }
  void setTitles(bool v) { setProp(titles_, v, own<kTitles>()); }
  void setRowLines(bool v) { setProp(rowLines_, v, own<kRowLines>()); }
  void setColumnLines(bool v) { setProp(columnLines_, v, own<kColumnLines>()); }
  void setBorder(bool v) { setProp(border_, v, own<kBorder>()); }
  void setTitle(std::string t) { setProp(title_, std::move(t), own<kTitle>()); }
  void setTitleAlign(TextAlign a) { setProp(titleAlign_, a, own<kTitleAlign>()); }
  void setRowHeight(int h) { setProp(rowHeight_, h, own<kRowHeight>()); }
  void setTitleFont(Font f) { setProp(titleFont_, std::move(f), own<kTitleFont>()); }
  bool multiSelect() const { return multiSelect_; }
  void setMultiSelect(bool v) { setProp(multiSelect_, v, own<kMultiSelect>()); }
  void setLoadMask(std::string t) { setProp(loadMask_, std::move(t), own<kLoadMask>()); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;
  // Lets the grid answer a class name query in its own way. TUniStringGrid inherits this version,
  // so a change here affects both classes.
  bool isClass(std::string_view name) const override;

 private:
  std::vector<GridColumn> columns_;
  std::vector<Row> rows_;
  std::vector<int> checkedRows_;
  SharedText title_, loadMask_;
  Font titleFont_;
  int selRow_ = -1, pageSize_ = 0, page_ = 0, rowHeight_ = 0;
  TextAlign titleAlign_ = TextAlign::Left;
  bool checkboxes_ = false, rowNumbers_ = false, titles_ = true, rowLines_ = true,
       columnLines_ = true, border_ = true, multiSelect_ = false;
};

// A grid under a second server-side name. It leaves out the macro on purpose of inheritance:
// cls(), the property table and its writing come from TUniDBGrid, so the client still gets a
// "grid". With the macro it would override writeOwnProps with its own table, and the grid's
// properties would no longer be written. New properties therefore belong in TUniDBGrid.
class TUniStringGrid : public TUniDBGrid {
 public:
  std::string_view className() const override { return "TUniStringGrid"; }

 protected:
  // Repeated because friendship is not inherited; without it Component could not call this
  // protected constructor.
  friend class Component;
  explicit TUniStringGrid(Component& owner) : TUniDBGrid(owner) {}
};

// Frame filled either from a URL or from HTML text. Setting one does not clear the other, so empty
// the unused one when switching between them.
class TUniURLFrame : public Control {
  TORVAN_WEBUI_CLASS(TUniURLFrame, "urlframe")
  enum Bit : int { kUrl, kHtml, kBitCount };
  const std::string& url() const { return url_; }
  void setUrl(std::string u) { setProp(url_, std::move(u), own<kUrl>()); }
  const std::string& html() const { return html_; }
  void setHtml(std::string h) { setProp(html_, std::move(h), own<kHtml>()); }

 private:
  SharedText url_, html_;
};

// Frame for HTML text only, with no URL to load from; automatic scrolling starts off.
class TUniHTMLFrame : public Control {
  TORVAN_WEBUI_CLASS(TUniHTMLFrame, "htmlframe")
  enum Bit : int { kHtml, kAutoScroll, kBitCount };
  const std::string& html() const { return html_; }
  void setHtml(std::string h) { setProp(html_, std::move(h), own<kHtml>()); }
  void setAutoScroll(bool v) { setProp(autoScroll_, v, own<kAutoScroll>()); }

 private:
  SharedText html_;
  bool autoScroll_ = false;
};

class TUniPDFFrame : public Control {
  TORVAN_WEBUI_CLASS(TUniPDFFrame, "pdfframe")
  enum Bit : int { kUrl, kBitCount };
  const std::string& url() const { return url_; }
  void setUrl(std::string u) { setProp(url_, std::move(u), own<kUrl>()); }

 private:
  SharedText url_;
};

// Declared early because the page control and its sheets refer to each other. The page control
// needs only pointers and references, while the sheet's inline setPageControl needs the full page
// control class to pass it as a parent.
class TUniTabSheet;

class TUniPageControl : public Control {
  TORVAN_WEBUI_CLASS(TUniPageControl, "pagecontrol")
  enum Bit : int { kActivePage, kTabsVisible, kBitCount };
  // Tab sheets are the children of class TUniTabSheet, in order.
  std::vector<TUniTabSheet*> pages() const;
  int activePageIndex() const { return activePage_; }
  // Stores the index without checking it against the pages. It is a position, not a link to a
  // sheet: with sheets A, B and C and index 1, B is active; if A goes and the index is not set
  // again, position 1 is C.
  void setActivePageIndex(int i) { setProp(activePage_, i, own<kActivePage>()); }
  TUniTabSheet* activePage() const;
  void setActivePage(TUniTabSheet& sheet);
  void setTabsVisible(bool v) { setProp(tabsVisible_, v, own<kTabsVisible>()); }
  bool applyClientValue(std::string_view prop, const nlohmann::json& value) override;

 private:
  int activePage_ = 0;
  bool tabsVisible_ = true;
};

class TUniTabSheet : public Control {
  TORVAN_WEBUI_CLASS(TUniTabSheet, "tabsheet")
  enum Bit : int { kCaption, kTabVisible, kBitCount };
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { setProp(caption_, std::move(c), own<kCaption>()); }
  void setTabVisible(bool v) { setProp(tabVisible_, v, own<kTabVisible>()); }
  // Only sets the parent and keeps no pointer of its own, so the control tree is the one record of
  // which page control holds the sheet, and pages() is built from it.
  void setPageControl(TUniPageControl& pc) { setParent(&pc); }

 private:
  SharedText caption_;
  bool tabVisible_ = true;
};

// Browser-side timer: the browser counts; each tick runs the client event "timer" and, when a
// server handler for "timer" exists, sends the event.
class TUniTimer : public Control {
  TORVAN_WEBUI_CLASS(TUniTimer, "timer")
  enum Bit : int { kInterval, kOnce, kBitCount };
  int interval() const { return interval_; }
  void setInterval(int ms) { setProp(interval_, ms, own<kInterval>()); }
  bool runOnce() const { return once_; }
  void setRunOnce(bool v) { setProp(once_, v, own<kOnce>()); }
  // The tick's client event text (a function expression).
  void setClientEvent(std::string code);

 private:
  // In milliseconds, so the default is one tick per second.
  int interval_ = 1000;
  bool once_ = false;
};

// Upload control: the browser posts the chosen file; the completion handler receives the server
// file and the original name.
class TUniFileUpload : public Control {
  TORVAN_WEBUI_CLASS(TUniFileUpload, "fileupload")
  enum Bit : int { kCaption, kAccept, kMaxSize, kBitCount };
  using CompletedHandler =
      std::function<void(WebSession&, const std::string& serverPath, const std::string& name)>;
  void setCaption(std::string c) { setProp(caption_, std::move(c), own<kCaption>()); }
  void setAccept(std::string a) { setProp(accept_, std::move(a), own<kAccept>()); }
  std::size_t maxSize() const { return maxSize_; }
  void setMaxSize(std::size_t bytes) { setProp(maxSize_, bytes, own<kMaxSize>()); }
  // Opens the upload dialog in the browser.
  void execute(std::string_view title = {});
  // Texts of the upload dialog by the client's text keys ("choose=…", "ok=…"; "error=…" titles
  // the alert of a refused upload); keys not given keep the client's texts.
  const util::TextList& dialogTexts() const { return dialogTexts_; }
  // A plain assignment without setProp: it marks no change and sends nothing. Set the texts before
  // execute(), as a dialog already opened does not pick up later ones.
  void setDialogTexts(util::TextList texts) { dialogTexts_ = std::move(texts); }
  // Empty until assigned, and calling an empty std::function throws std::bad_function_call, so
  // test it before the call.
  CompletedHandler onCompleted;

 private:
  SharedText caption_{"Upload"}, accept_;
  // In bytes. It has no default here, so the constructor must give it a value before maxSize() is
  // read.
  std::size_t maxSize_;
  util::TextList dialogTexts_;  // sent with each opening, not a property of the control
};

#undef TORVAN_WEBUI_CLASS

}  // namespace torvan::webui
