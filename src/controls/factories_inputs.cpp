// Factories of the input and display kinds: edits, number edits, combo boxes, memos, date and
// time pickers, labels (with the photo, audio and video variants), images, check boxes, progress
// bars and radio buttons.

#include <stdexcept>

#include "controls/factories.h"
#include "controls/factory_common.h"
#include "controls/snippets.h"
#include "controls/values.h"
#include "util/datetime.h"
#include "util/items.h"
#include "util/text.h"

namespace torvan::controls {
using namespace detail;

namespace detail {

// Empty text gives left, so callers can pass a missing property directly. A caller that wants to
// keep the control's own alignment must test the code first, as Create_DbGrid does.
webui::TextAlign AlignmentCode(std::string_view code) {
  if (code == "1") return webui::TextAlign::Center;
  if (code == "2") return webui::TextAlign::Right;
  return webui::TextAlign::Left;
}

// Callers pass the control's current dock as keep, so an empty or unknown code changes nothing.
// "alNone" is a real choice and removes the dock.
webui::Align DockOf(std::string_view code, webui::Align keep) {
  if (code == "alTop") return webui::Align::Top;
  if (code == "alBottom") return webui::Align::Bottom;
  if (code == "alLeft") return webui::Align::Left;
  if (code == "alRight") return webui::Align::Right;
  if (code == "alClient") return webui::Align::Client;
  if (code == "alNone") return webui::Align::None;
  return keep;
}

}  // namespace detail

namespace {

// "@DATETIME", "@DATE", "@TIME" and "@ID" as initial texts of edits and labels.
std::string InitialText(pages::FactoryArgs& a, const std::string& text, bool withAutoCode) {
  // The whole text must equal the macro: "@DATE" becomes the date, while "Date: @DATE" stays as it
  // is. The value is taken once, when the control is created. With withAutoCode false, as for
  // labels, "@AUTOCODE" remains plain text.
  const util::DateTime now = util::Now();
  if (text == "@DATETIME") return util::FormatDateTime("yyyy-MM-dd HH:mm:ss", now);
  if (text == "@DATE") return util::FormatDateTime("yyyy-MM-dd", now);
  if (text == "@TIME") return util::FormatDateTime("HH:mm:ss", now);
  if (text == "@ID") return Session(a).UserId;
  if (withAutoCode && text == "@AUTOCODE") {
    return a.ctx.host.ExpandCodeTemplate(P(a, "AutoCode"));
  }
  return text;
}

// An empty MaxLength sets no limit here, but text that is not an integer sets 20.
void ApplyMaxLength(pages::FactoryArgs& a, auto& edit) {
  const std::string v = P(a, "MaxLength");
  if (!v.empty()) edit.setMaxLength(util::StrToIntDef(v, 20));
}

// The text is split at "<f>": name, size, colour, then up to four style words. Size and colour
// fall back to the default size and 0 when they do not parse.
webui::Font FieldLabelFontOf(std::string_view fontText) {
  webui::Font f;
  f.charset = kFontCharset;
  f.name = util::GetItem(fontText, "<f>", 1);
  f.size = util::StrToIntDef(util::GetItem(fontText, "<f>", 2), kDefaultFontSize);
  f.color = static_cast<webui::Color>(util::StrToInt64Def(util::GetItem(fontText, "<f>", 3), 0));
  std::uint8_t style = 0;
  // The four style places are read without stopping at an empty one, and the words may stand in
  // any order. "Arial<f>12<f>255<f>fsBold<f><f>fsUnderline" gives bold and underlined.
  for (int n = 4; n <= 7; ++n) {
    const std::string s = util::GetItem(fontText, "<f>", n);
    if (s == "fsBold") style |= webui::kFontBold;
    if (s == "fsItalic") style |= webui::kFontItalic;
    if (s == "fsUnderline") style |= webui::kFontUnderline;
    if (s == "fsStrikeOut") style |= webui::kFontStrike;
  }
  f.style = style;
  return f;
}

// An edit without FieldLabel text is left untouched, and the other label properties are then
// ignored. An unknown alignment keeps the default of the FieldLabel type.
void ApplyFieldLabel(pages::FactoryArgs& a, webui::TUniEdit& e) {
  const std::string text = P(a, "FieldLabel");
  if (text.empty()) return;
  webui::FieldLabel label;
  label.text = text;
  label.width = util::StrToIntDef(P(a, "FieldLabelWidth"), 100);
  label.separator = P(a, "FieldLabelSeparator");
  const std::string align = P(a, "FieldLabelAlign");
  if (align == "laLeft") label.align = "left";
  if (align == "laTop") label.align = "top";
  if (align == "laRight") label.align = "right";
  label.font = FieldLabelFontOf(P(a, "FieldLabelFont"));
  e.setFieldLabel(label);
}

// Kind 13: the caption label that ends where the edit begins.
void CreateCompanionLabel(pages::FactoryArgs& a, webui::TUniEdit& e) {
  const pages::StartRecord& s = a.start;
  auto& label = NewControl<webui::TUniLabel>(a);
  // The name is derived from the edit's name, so the edit must already have its own. Create_Edit
  // calls this after SetCreateControlInfo for that reason.
  label.setName("MEL" + e.name());
  webui::Font f;
  f.charset = kFontCharset;
  f.name = s.ZUVLabelFontName;
  // Font size and colour have no fallback: text that is not an integer raises and the page's edit
  // is not returned.
  f.size = StrictInt(s.ZUVLabelFontSize);
  f.color = static_cast<webui::Color>(StrictInt(s.ZUVLabelFontColor));
  label.setFont(f);
  label.setCaption(s.ZUVLabelCaption);
  const int width = MeasureTextWidth(s.ZUVLabelCaption, f.size);
  // A fixed width with right-aligned text ends the caption at the edit's edge whatever the
  // browser's exact glyph widths are.
  label.setAutoSize(false);
  label.setTextAlign(webui::TextAlign::Right);
  label.setParent(&a.parent);
  // One pixel lower and one pixel shorter than the edit, the label ends on the same bottom line:
  // an edit at top 10 with height 24 gives top 11, height 23. If the edit has no usable height,
  // the font decides: 9 points are 12 pixels, plus 6 makes 18.
  const int height = e.height() > 1 ? e.height() - 1 : (f.size * 96 + 36) / 72 + 6;
  // The left edge is the edit's left minus the measured width. Two CJK characters at 9 points
  // measure 24 pixels, so for an edit at 100 the label runs from 76 to 100.
  label.setBounds(e.left() - width, e.top() + 1, width, height);
}

// Date and time are both written whatever the picker's kind is. These formats are for the stored
// value and do not depend on the display formats that the factories set.
void SetPickerValue(webui::TUniDateTimePicker& p, const util::DateTime& t) {
  p.setDate(util::FormatDateTime("yyyy-MM-dd", t));
  p.setTime(util::FormatDateTime("HH:mm:ss", t));
}

// The common start of the three picker factories. Display formats, the start value and the copy
// value step are left to the caller.
webui::TUniDateTimePicker& NewPicker(pages::FactoryArgs& a, webui::TUniDateTimePicker::Kind kind) {
  auto& p = NewControl<webui::TUniDateTimePicker>(a);
  SetCreateControlInfo(a, p);
  AddCssLine(a.properties, p);
  if (a.start.ZUVReadOnly == "1") p.setReadOnly(true);
  p.setKind(kind);
  return p;
}

}  // namespace

util::DateTime InitDateOf(std::string_view code, const util::DateTime& today) {
  // The time of day is dropped first, so the results are whole days.
  const util::DateTime day = util::DateOf(today);
  if (code.empty()) return day;
  // An empty code has returned above; other text that is not an integer raises here.
  const int n = StrictInt(code);
  // DayOfWeek counts from Sunday as 1. A Wednesday is 4, and (4 + 5) % 7 = 2, so code 1 goes back
  // two days to Monday and code 2 goes forward four to Sunday.
  const int fromMonday = (util::DayOfWeek(day) + 5) % 7;  // Monday 0 … Sunday 6
  switch (n) {
    case 1: return util::AddDays(day, -fromMonday);
    case 2: return util::AddDays(day, 6 - fromMonday);
    // The results are dereferenced without a test because these days exist for the month or year
    // of a valid date. DaysInMonth takes the year too, so February 2024 ends on the 29th.
    case 3: return *util::TryEncodeDateTime(day.year, day.month, 1);
    case 4: return *util::TryEncodeDateTime(day.year, day.month, util::DaysInMonth(day.year, day.month));
    case 5: return *util::TryEncodeDateTime(day.year, 1, 1);
    case 6: return *util::TryEncodeDateTime(day.year, 12, 31);
    default: return day;
  }
}

int MeasureTextWidth(std::string_view text, int points) {
  // Points become pixels at 96 per inch, 72 points to the inch; adding 36, half of 72, rounds to
  // the nearest pixel. 11 points give (1056 + 36) / 72 = 15. A size of zero or less also counts as
  // 15 pixels.
  const int px = points <= 0 ? 15 : (points * 96 + 36) / 72;
  long long width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The first byte of a UTF-8 sequence tells its length. A stray continuation byte counts as
    // one, so the loop moves on even in broken text, and a sequence cut off at the end just ends
    // the loop without reading beyond it.
    std::size_t len = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    // Three- and four-byte sequences are the CJK and full-width characters drawn one em wide.
    width += len >= 3 ? px * 2 : px;
    i += len;
  }
  // The sum is in half pixels, and the added 1 rounds up. One ASCII letter and one CJK character
  // at 9 points give 12 + 24 = 36, which is 18 pixels.
  return static_cast<int>((width + 1) / 2);
}

webui::Control* Create_Edit(pages::FactoryArgs& a) {
  auto& e = NewControl<webui::TUniEdit>(a);
  SetCreateControlInfo(a, e);
  ApplyMaxLength(a, e);
  AddCssLine(a.properties, e);
  SetJSCode(a.properties, e);
  const std::string inputType = P(a, "InputType");
  if (!inputType.empty()) {
    e.setInputType(inputType);
    // The input type is set on the control and also applied by a script that finds the field by
    // its jsId.
    a.ctx.host.Logic().AddJavaScript(InputTypeSnippet(e.jsId(), inputType));
  }
  if (a.start.ZUVReadOnly == "1") e.setReadOnly(true);
  const std::string charCase = P(a, "CharCase");
  if (charCase == "1") e.setCharCase(webui::CharCase::Lower);
  if (charCase == "2") e.setCharCase(webui::CharCase::Upper);
  const std::string defaultValue = P(a, "DefaultValue");
  // DefaultValue is only the hint shown in an empty field. When it is given, Text and its macros
  // are not used at all, so the edit starts without a value.
  if (!defaultValue.empty()) {
    e.setEmptyText(defaultValue);
  } else {
    e.setText(InitialText(a, P(a, "Text"), true));
  }
  e.setTextAlign(AlignmentCode(P(a, "Alignment")));
  if (P(a, "PasswordType") == "1") e.setPassword(true);
  ApplyEditMask(a.properties, e);
  // The logic runs on the event named by LogicalType. If that is empty or another word, nothing is
  // bound even though logic exists. Enter has a handler of its own; click and change share one.
  if (HasLogic(a.properties)) {
    const std::string type = P(a, "LogicalType");
    if (type == "enter") Bind(a.ctx.host, e, "enter", Handler::MyEditOnKeypress);
    if (type == "OnClick") Bind(a.ctx.host, e, "click", Handler::MyEditExecLogical);
    if (type == "OnChange") Bind(a.ctx.host, e, "change", Handler::MyEditExecLogical);
  }
  ApplyFieldLabel(a, e);
  // The companion label reads the edit's name and bounds, so it can be made only now that the edit
  // has them.
  if (a.kind == Kind::LabelledEdit) CreateCompanionLabel(a, e);
  WriteCopyValue(a, e);
  return &e;
}

webui::Control* Create_NumberEdit(pages::FactoryArgs& a) {
  auto& e = NewControl<webui::TUniNumberEdit>(a);
  SetCreateControlInfo(a, e);
  // Here "1" takes the border away; other values leave it as it is.
  if (P(a, "BorderStyle") == "1") e.setBorder(false);
  ApplyMaxLength(a, e);
  AddCssLine(a.properties, e);
  const std::string defaultValue = P(a, "DefaultValue");
  if (!defaultValue.empty()) e.setEmptyText(defaultValue);
  e.setTextAlign(AlignmentCode(P(a, "Alignment")));
  ApplyEditMask(a.properties, e);
  // Unlike Create_Edit, no LogicalType is read: logic is bound to the click event.
  BindIfLogic(a, e, Handler::MyEditExecLogical);
  WriteCopyValue(a, e);
  return &e;
}

webui::Control* Create_ComboBox(pages::FactoryArgs& a) {
  auto& c = NewControl<webui::TUniComboBox>(a);
  SetCreateControlInfo(a, c);
  if (a.start.ZUVReadOnly == "1") c.setReadOnly(true);
  const std::string values = P(a, "ValueString");
  std::vector<std::string> items;
  // The first empty item ends the list, so "a,,b" offers only a.
  for (int n = 1;; ++n) {
    std::string item = util::GetItem(values, ",", n);
    if (item.empty()) break;
    items.push_back(std::move(item));
  }
  // Must be noted before the move on the next line, after which the content of items can no longer
  // be relied on.
  const bool hasItems = !items.empty();
  c.setItems(std::move(items));
  // Style "1" allows only a choice from the list and preselects the first entry, so the items have
  // to be set before the index. An empty list gets no selection, and the editable form does not
  // select anything here.
  if (P(a, "Style") == "1") {
    c.setEditable(false);
    if (hasItems) c.setItemIndex(0);
  } else {
    c.setEditable(true);
  }
  AddCssLine(a.properties, c);
  // The event name alone decides the binding; there is no HasLogic test as in Create_Edit.
  const std::string ev = P(a, "LogicalEvent");
  if (ev == "OnClick") Bind(a.ctx.host, c, "click", Handler::MyEditExecLogical);
  if (ev == "OnChange") Bind(a.ctx.host, c, "change", Handler::MyEditExecLogical);
  if (ev == "OnSelect") Bind(a.ctx.host, c, "select", Handler::MyEditExecLogical);
  WriteCopyValue(a, c);
  return &c;
}

webui::Control* Create_Memo(pages::FactoryArgs& a) {
  auto& m = NewControl<webui::TUniMemo>(a);
  SetCreateControlInfo(a, m);
  AddCssLine(a.properties, m);
  if (a.start.ZUVReadOnly == "1") m.setReadOnly(true);
  m.setEmptyText(P(a, "DefaultValue"));
  const std::string text = P(a, "Text");
  // A comma in Text stands for a line break, so the start text cannot contain a comma of its own.
  if (!text.empty()) m.setLines(util::TextList(util::ReplacedText(text, ",", "\n\r")));
  WriteCopyValue(a, m);
  return &m;
}

webui::Control* Create_DateTime(pages::FactoryArgs& a) {
  auto& p = NewPicker(a, webui::TUniDateTimePicker::Kind::DateTime);
  p.setDateFormat("yyyy-MM-dd");
  p.setTimeFormat("HH:mm:ss");
  // Read once, so the date and time parts belong to the same moment even around midnight.
  const util::DateTime now = util::Now();
  const std::string initTime = P(a, "InitTime");
  const std::string text = util::DateToStr(InitDateOf(P(a, "InitDate"), now)) + " " +
                           (initTime.empty() ? util::TimeToStr(now) : initTime);
  // Date and time are joined and parsed together. InitDate "3" with InitTime "08:00:00" on 15 May
  // 2024 gives 2024-05-01 08:00:00. If InitTime makes the text unreadable, the whole value becomes
  // now and the InitDate is lost as well.
  SetPickerValue(p, util::TryStrToDateTime(text).value_or(now));
  WriteCopyValue(a, p);
  return &p;
}

webui::Control* Create_Date(pages::FactoryArgs& a) {
  auto& p = NewPicker(a, webui::TUniDateTimePicker::Kind::Date);
  p.setDateFormat("yyyy-MM-dd");
  SetPickerValue(p, InitDateOf(P(a, "InitDate"), util::Now()));
  WriteCopyValue(a, p);
  return &p;
}

webui::Control* Create_Time(pages::FactoryArgs& a) {
  auto& p = NewPicker(a, webui::TUniDateTimePicker::Kind::Time);
  p.setTimeFormat("HH:mm:ss");
  const std::string initTime = P(a, "InitTime");
  // An empty InitTime and one that does not parse both end in the current time.
  auto t = initTime.empty() ? std::nullopt : util::TryStrToTime(initTime);
  SetPickerValue(p, t.value_or(util::Now()));
  WriteCopyValue(a, p);
  return &p;
}

webui::Control* Create_Label(pages::FactoryArgs& a) {
  auto& l = NewControl<webui::TUniLabel>(a);
  SetCreateControlInfo(a, l);
  auto& session = Session(a);
  // The media kinds build their HTML caption and return from the switch. They skip the CSS, macro,
  // link, logic and copy value steps that follow for ordinary labels.
  switch (a.kind) {
    case Kind::Video: {
      l.setHtml(true);
      VideoElement v;
      v.designName = std::string(a.designName);
      v.showControls = P(a, "ShowControl") == "1";
      v.widthHeight = P(a, "WidthHeight");
      v.picture = P(a, "Picture");
      v.urlPic = P(a, "UrlPic");
      v.source = MediaSource(P(a, "Url"), P(a, "Filename"), session.SystemUrl);
      l.setCaption(VideoHtml(v, session.SystemUrl));
      return &l;
    }
    case Kind::Audio:
      l.setHtml(true);
      l.setCaption(AudioHtml(a.designName, P(a, "ShowControl") == "1",
                             MediaSource(P(a, "Url"), P(a, "Filename"), session.SystemUrl)));
      return &l;
    case Kind::PhotoInput: {
      l.setHtml(true);
      const std::string imageName = P(a, "ImageName");
      // Without an ImageName no input is built and the caption is left unset here.
      if (!imageName.empty()) {
        // The values are matched to the fields of PhotoInput by position, so their order must
        // follow the struct.
        PhotoInput in{l.name(), std::string(a.pageCount), std::string(a.designName),
                      P(a, "CutXY"), P(a, "FitXY"), P(a, "KeepXY"), imageName};
        l.setCaption(PhotoInputHtml(in));
      }
      return &l;
    }
    default:
      break;
  }
  AddCssLine(a.properties, l);
  // Set before the link part because LinkCaption takes the finished caption as its last argument.
  l.setCaption(InitialText(a, a.start.ZUVCaption, false));
  const std::string urlLink = P(a, "UrlLink");
  if (!urlLink.empty()) {
    l.setHtml(true);
    l.setCursor("pointer");
    std::string address = P(a, "txtHTML");
    std::string text = P(a, "UrlText");
    // Code "7" is the maker's own HTML: what its macros bring in is escaped there.
    ReplaceMyCreateControlValue(a.ctx.host, address, -2,
                                urlLink == "7" ? ValueForm::Html : ValueForm::Plain);
    ReplaceMyCreateControlValue(a.ctx.host, text, -2);
    l.setCaption(LinkCaption(urlLink, address, text, session.SystemUrl, l.caption()));
  }
  if (HasLogic(a.properties)) {
    l.setCursor("pointer");
    Bind(a.ctx.host, l, "click", Handler::MyExecControlLogical);
  }
  WriteCopyValue(a, l);
  return &l;
}

webui::Control* Create_Image(pages::FactoryArgs& a) {
  auto& i = NewControl<webui::TUniImage>(a);
  SetCreateControlInfo(a, i);
  if (P(a, "AutoSize") == "1") i.setAutoSize(true);
  if (P(a, "Stretch") == "1") i.setStretch(true);
  const std::string picture = P(a, "Picture");
  // Only the fixed picture kind takes its image from the properties. An empty name is skipped, as
  // the URL would otherwise end at the folder.
  if (a.kind == Kind::FixedPicture && !picture.empty()) i.setUrl(PictureUrl(a, picture));
  BindIfLogic(a, i, Handler::MyImageClick);
  WriteCopyValue(a, i);
  return &i;
}

webui::Control* Create_CheckBox(pages::FactoryArgs& a) {
  auto& c = NewControl<webui::TUniCheckBox>(a);
  SetCreateControlInfo(a, c);
  AddCssLine(a.properties, c);
  c.setCaption(a.start.ZUVCaption);
  if (a.start.ZUVChecked == "1") c.setChecked(true);
  BindIfLogic(a, c, Handler::MyCheckBoxClick);
  WriteCopyValue(a, c);
  return &c;
}

webui::Control* Create_ProgressBar(pages::FactoryArgs& a) {
  auto& p = NewControl<webui::TUniProgressBar>(a);
  SetCreateControlInfo(a, p);
  AddCssLine(a.properties, p);
  // These reads have no default, so text that is not an integer raises. The range is set before
  // the position that has to lie in it.
  p.setMax(StrictInt(P(a, "Max")));
  p.setMin(StrictInt(P(a, "Min")));
  p.setPosition(StrictInt(P(a, "Position")));
  WriteCopyValue(a, p);
  return &p;
}

webui::Control* Create_RadioButton(pages::FactoryArgs& a) {
  auto& r = NewControl<webui::TUniRadioButton>(a);
  SetCreateControlInfo(a, r);
  AddCssLine(a.properties, r);
  r.setCaption(a.start.ZUVCaption);
  ApplyWaitMask(a.start, r, true);
  if (a.start.ZUVChecked == "1") r.setChecked(true);
  // As with the check box, the initial state is set before the click handler is bound.
  BindIfLogic(a, r, Handler::MyExecControlLogical);
  WriteCopyValue(a, r);
  return &r;
}

}  // namespace torvan::controls
