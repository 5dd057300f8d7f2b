/*
 * Reads, writes and clears the values of created controls, and puts those values into command
 * texts. KindRowOf finds the row of a control's kind, and the row's read, write or clear entry
 * does the work with functions of the kind_values sort, which check the control's class before
 * using it. Access by name goes through the session's share values or the page's controls.
 * ReplaceMyCreateControlValue passes this lookup, together with macro replacement, to
 * SubstituteReferences as hooks.
 */
#include "controls/values.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "controls/create_info.h"
#include "controls/html_place.h"
#include "controls/kind_values.h"
#include "controls/kinds.h"
#include "logic/host.h"
#include "logic/macros.h"
#include "logic/session_state.h"
#include "pages/names.h"
#include "pages/page_state.h"
#include "pages/pages_host.h"
#include "util/codec.h"
#include "util/datetime.h"
#include "util/items.h"
#include "util/mime.h"
#include "util/paths.h"
#include "util/text.h"
#include "webui/config.h"
#include "webui/controls.h"
#include "webui/session.h"

namespace torvan::controls {
namespace fs = std::filesystem;
namespace {

logic::SessionState& SessionOf(pages::PagesHost& host) { return host.Logic().Session(); }

// Being noreturn lets As and Caption end with this call without returning a value.
[[noreturn]] void DoesNotFit(const webui::Control& c) {
  throw std::runtime_error("control " + c.name() + " (" + std::string(c.className()) +
                           ") does not fit kind " + std::to_string(c.tag()));
}

template <class T>
T& As(webui::Control& c) {
  // The kind promises a class and the cast verifies it. A mismatch throws instead of giving null,
  // so callers can use the returned reference directly.
  if (auto* p = dynamic_cast<T*>(&c)) return *p;
  DoesNotFit(c);
}

// The property list of a control's block in the definition of the page it belongs to.
std::string OwnProperty(pages::PagesHost& host, const webui::Control& c, std::string_view key) {
  std::string design;
  int page = -1;
  // The page is taken from the control's own name, not from the caller. The copy suffix is cut
  // further down because the definition is asked by the designed name.
  pages::GetDesignControlName(c.name(), design, page);
  const pages::PageDefinition* def = pages::ReturnStringList(host.Pages(), page);
  if (def == nullptr) return {};
  return def->controlProperty(pages::CutCopySuffix(design), key);
}

// The text cut by ReturnValueCh / ReturnValueCol of the control's block.
std::string CutReturnValue(pages::PagesHost& host, const webui::Control& c, std::string text) {
  const std::string ch = OwnProperty(host, c, "ReturnValueCh");
  // Without a separator the column is not even read and the whole text is the value. With
  // separator "|" and column 2, "7|North" gives "North".
  if (ch.empty()) return text;
  return util::GetItem(text, ch, StrictInt(OwnProperty(host, c, "ReturnValueCol")));
}

// A path from a script or a value, relative to the application folder, that must stay inside it.
fs::path InsideSystemPath(const logic::SessionState& s, std::string_view relative) {
  auto inside = util::ResolveInside(s.SystemPath, relative);
  // Failure becomes an exception here, so callers can use the returned path without a check.
  if (!inside) throw std::runtime_error(inside.error());
  return inside->path;
}

// Kind 2 keeps its picture in the page as a data address, so the file it came from can go.
void LoadPicture(pages::PagesHost& host, webui::TUniImage& image, std::string_view value) {
  const auto& s = SessionOf(host);
  const fs::path file = InsideSystemPath(s, value);
  auto bytes = util::ReadFile(file);
  if (!bytes) throw std::runtime_error(bytes.error());
  // The extension keeps its dot, for example ".jpg". It ends up in the image's hint, from where
  // SavePicture appends it to a new file name.
  ShowPicture(image, *bytes, file.extension().string());
  std::error_code ec;
  // Deletion comes last, so a failed read or conversion leaves the file in place. The error code
  // overload makes a failed deletion harmless to the caller: the picture is already in the page.
  fs::remove(file, ec);
}

std::string SavePicture(pages::PagesHost& host, webui::TUniImage& image) {
  // An image that shows an ordinary address, or nothing, has no embedded bytes; its value is empty
  // and no file is written.
  const std::optional<std::string> bytes = PictureBytes(image);
  if (!bytes) return {};
  const auto& s = SessionOf(host);
  const std::string name = GetRandomFileName(image.session().id()) + image.hint();
  const fs::path dir = fs::path(s.SystemPath) / "TEMP";
  std::error_code ec;
  // The error is not examined here because a folder that could not be created makes the stream
  // fail, which the check after close reports.
  fs::create_directories(dir, ec);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  out.close();  // a full disk shows only when the buffer goes out
  if (!out) throw std::runtime_error("cannot write the file '" + (dir / name).string() + "'");
  // The result is relative to SystemPath and starts with a backslash, the same form WritePicture
  // hands to LoadPicture, which deletes the file once it is loaded.
  return "\\TEMP\\" + name;
}

// A file of the picture folder by name, letter case ignored as on the designer's system.
std::optional<std::string> FindPictureFile(const logic::SessionState& s, std::string_view name) {
  const fs::path dir = InsideSystemPath(s, "UIPicture");
  // Resolving the full name first makes a name that leads out of the application folder throw
  // before any file is looked for.
  const fs::path exact = InsideSystemPath(s, "UIPicture/" + std::string(name));
  // The name as asked for, not the one a link leads to: the browser asks for it by that name.
  const std::string wanted(name.substr(name.find_last_of("/\\") + 1));
  std::error_code ec;
  if (fs::is_regular_file(exact, ec)) return wanted;
  // The scan covers the picture folder itself, not its subfolders, and returns the spelling found
  // on disk because the address built from it may be case-sensitive. A directory error ends the
  // loop and counts as not found.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && util::SameText(it->path().filename().string(), wanted)) {
      return it->path().filename().string();
    }
  }
  return std::nullopt;
}

void WriteSpeedButton(pages::PagesHost& host, webui::TUniSpeedButton& b, std::string_view value) {
  std::string v = util::UpperCase(value);
  // The text ".BMP" anywhere in the value selects an icon; everything else is a caption, shown in
  // upper case. "ok.bmp" arrives at the search as "OK.BMP", which is why FindPictureFile must
  // ignore case.
  if (v.find(".BMP") == std::string::npos) {
    b.setCaption(std::move(v));
    return;
  }
  while (!v.empty() && v.front() == '\\') v.erase(0, 1);
  const auto& s = SessionOf(host);
  if (auto file = FindPictureFile(s, v)) {
    b.setIcon(s.SystemUrl + "/UIPicture/" + *file);
  } else {
    // A missing file removes the previous icon, so the button does not keep showing a picture that
    // no longer matches its value.
    b.setIcon({});
  }
}

std::string Caption(webui::Control& c) {
  if (auto* b = dynamic_cast<webui::TUniSpeedButton*>(&c)) return b->caption();
  if (auto* p = dynamic_cast<webui::TUniPanel*>(&c)) return p->caption();
  if (auto* b = dynamic_cast<webui::TUniButton*>(&c)) return b->caption();
  DoesNotFit(c);
}

// A speed button, panel or push button; false when the control is none of them.
bool WriteButtonLike(pages::PagesHost& host, webui::Control& c, const std::string& v) {
  // The speed button has its own writer because its value may name an icon. The false result
  // leaves the decision to the caller: WriteButton throws on it, WriteMusicButton ignores it.
  if (auto* b = dynamic_cast<webui::TUniSpeedButton*>(&c)) {
    WriteSpeedButton(host, *b, v);
  } else if (auto* p = dynamic_cast<webui::TUniPanel*>(&c)) {
    p->setCaption(v);
  } else if (auto* pb = dynamic_cast<webui::TUniButton*>(&c)) {
    pb->setCaption(v);
  } else {
    return false;
  }
  return true;
}

// A group box is not a panel: its caption is neither read nor written as the value.
std::string PanelCaption(webui::Control& c) {
  if (auto* p = dynamic_cast<webui::TUniPanel*>(&c)) return p->caption();
  if (dynamic_cast<webui::TUniSimplePanel*>(&c) != nullptr) return {};
  // Reached only when the control is neither sort of panel, so As throws here and reports the
  // mismatch.
  return As<webui::TUniPanel>(c).caption();
}

void SetPanelCaption(webui::Control& c, std::string_view value) {
  if (auto* p = dynamic_cast<webui::TUniPanel*>(&c)) {
    p->setCaption(std::string(value));
  } else if (dynamic_cast<webui::TUniSimplePanel*>(&c) == nullptr) {
    // Called for its exception alone: the cast to TUniPanel has already failed above.
    As<webui::TUniPanel>(c);
  }
}

void SetDateTime(webui::TUniDateTimePicker& p, Kind kind, std::string_view value) {
  // Text that does not parse falls back to the current date or time. Any kind other than DateTime
  // and Date is read as a time.
  util::DateTime t;
  if (kind == Kind::DateTime) {
    t = util::TryStrToDateTime(value).value_or(util::Now());
  } else if (kind == Kind::Date) {
    t = util::TryStrToDate(value).value_or(util::Today());
  } else {
    t = util::TryStrToTime(value).value_or(util::Now());
  }
  // A date picker's time and a time picker's date are left untouched; only the DateTime kind sets
  // both parts.
  if (kind != Kind::Time) p.setDate(util::FormatDateTime("yyyy-MM-dd", t));
  if (kind != Kind::Date) p.setTime(util::FormatDateTime("HH:mm:ss", t));
}

// Writing into a label. A link stays a link, "<a href=\"" + A + "\">" + B + "</a>" and its
// Mailto: and Tel: siblings, built from escaped parts with A's scheme checked; any other value is
// text, so a label that rendered HTML shows it as text from then on.
void WriteLinkOrText(webui::TUniLabel& l, std::string_view value) {
  const std::string a = util::GetItem(value, "<c>", 1);
  const std::string text = webui::HtmlEscape(util::GetItem(value, "<c>", 2));
  const std::string& caption = l.caption();
  // These prefixes are tested before the general link test, which would match them too and send
  // the address through SafeUrl without its scheme. Here the scheme is fixed text and the address
  // is only escaped.
  for (std::string_view prefix : {"<a href=\"Mailto:", "<a href=\"Tel:"}) {
    if (caption.starts_with(prefix)) {
      return l.setCaption(std::string(prefix) + webui::HtmlEscape(a) + "\">" + text + "</a>");
    }
  }
  if (caption.starts_with("<a href=")) {
    return l.setCaption("<a href=\"" + webui::HtmlEscape(SafeUrl(a)) + "\">" + text + "</a>");
  }
  // Without this, a label that rendered HTML until now would render markup contained in the new
  // value, which is stored unescaped.
  l.setHtml(false);
  l.setCaption(std::string(value));
}

// The session as the macros of an SQL or HTML text read it: SQL doubles the quotes of share
// values and of the URL's values (they are data, and the URL is anyone's to write); HTML escapes
// every text a macro inserts.
logic::SessionState QuotedSession(const logic::SessionState& session, ValueForm form) {
  // Quoting happens on a copy, so the live session keeps the raw values for later reads and for
  // other forms.
  logic::SessionState q = session;
  auto quote = [form](std::string& v) {
    v = form == ValueForm::Sql ? DoubleQuotes(v) : webui::HtmlEscape(v);
  };
  for (auto& entry : q.ShareValueList) quote(entry.second);
  for (std::size_t i = 0; i < q.ShareValueData.count(); ++i) {
    // An entry is rebuilt as name=value with only the value quoted; the name stays as it is so
    // that lookups by name still match.
    std::string v = q.ShareValueData.valueFromIndex(i);
    quote(v);
    q.ShareValueData[i] = q.ShareValueData.name(i) + "=" + v;
  }
  for (std::string* v : {&q.GetValue1Data, &q.GetValue2Data}) quote(*v);
  if (form == ValueForm::Html) {
    for (std::string* v : {&q.UserId, &q.UserHYDWID, &q.GetValue1Data, &q.GetValue2Data,
                           &q.SystemPath, &q.SystemUrl, &q.DataConnectString}) {
      quote(*v);
    }
  }
  return q;
}

// A link label keeps the colours its HTML gives it.
bool IsHtmlLabel(webui::Control& c) {
  const auto* l = pages::AsKind<webui::TUniLabel>(&c, Kind::Label);
  // The test follows the label's present state: once WriteLinkOrText has turned it into plain
  // text, it accepts colours again.
  return l != nullptr && l->html();
}

// Whether the control's kind takes colours of this sort.
bool TakesColour(const webui::Control& c, bool back) {
  const KindRow* row = KindRowOf(c);
  if (row == nullptr) return false;
  // A BackOnly kind passes when back is true and fails for the font colour; a kind without a row
  // takes neither.
  return row->colours == Colours::Both || (back && row->colours == Colours::BackOnly);
}

}  // namespace

namespace kind_values {

std::string ReadEdit(PagesHost& host, Control& c) {
  return CutReturnValue(host, c, As<webui::TUniEdit>(c).text());
}
// Reading has a side effect: if the image holds embedded bytes, each call writes a new file to
// TEMP and returns its path.
std::string ReadPicture(PagesHost& host, Control& c) {
  return SavePicture(host, As<webui::TUniImage>(c));
}
std::string ReadComboBox(PagesHost& host, Control& c) {
  return CutReturnValue(host, c, As<webui::TUniComboBox>(c).text());
}
std::string ReadMemo(PagesHost&, Control& c) { return As<webui::TUniMemo>(c).lines().text(); }
std::string ReadDateTime(PagesHost&, Control& c) {
  auto& p = As<webui::TUniDateTimePicker>(c);
  // The space is always written, so an empty date and an empty time give a single space, not an
  // empty text.
  return p.date() + " " + p.time();
}
std::string ReadDate(PagesHost&, Control& c) { return As<webui::TUniDateTimePicker>(c).date(); }
std::string ReadTime(PagesHost&, Control& c) { return As<webui::TUniDateTimePicker>(c).time(); }
std::string ReadLabel(PagesHost&, Control& c) { return As<webui::TUniLabel>(c).caption(); }
std::string ReadButton(PagesHost&, Control& c) { return Caption(c); }
std::string ReadListBox(PagesHost&, Control& c) {
  auto& l = As<webui::TUniListBox>(c);
  const int i = l.itemIndex();
  // A negative index means no selection. The range check also covers an index beyond the present
  // items, and both cases read as empty.
  if (i < 0 || static_cast<std::size_t>(i) >= l.items().size()) return {};
  return l.items()[static_cast<std::size_t>(i)];
}
std::string ReadCheckBox(PagesHost&, Control& c) {
  return As<webui::TUniCheckBox>(c).checked() ? "1" : "0";
}
std::string ReadProgress(PagesHost&, Control& c) {
  return std::to_string(As<webui::TUniProgressBar>(c).position());
}
std::string ReadPictureUrl(PagesHost&, Control& c) { return As<webui::TUniImage>(c).url(); }
std::string ReadRadio(PagesHost&, Control& c) {
  return As<webui::TUniRadioButton>(c).checked() ? "1" : "0";
}
std::string ReadPanel(PagesHost&, Control& c) { return PanelCaption(c); }
std::string ReadNumberEdit(PagesHost&, Control& c) { return As<webui::TUniNumberEdit>(c).text(); }

void WriteEdit(PagesHost&, Control& c, const std::string& v) { As<webui::TUniEdit>(c).setText(v); }
void WritePicture(PagesHost& host, Control& c, const std::string& v) {
  std::string path = v;
  // "TEMP\a.jpg" becomes "\TEMP\a.jpg"; a value that already starts with a backslash is kept.
  if (!path.starts_with("\\")) path.insert(0, "\\");
  LoadPicture(host, As<webui::TUniImage>(c), path);
}
void WriteComboBox(PagesHost&, Control& c, const std::string& v) {
  As<webui::TUniComboBox>(c).setText(v);
}
// Writing appends a line and keeps the existing ones; replacing the content takes a ClearMemo
// first. WriteListBox adds to its items in the same way.
void WriteMemo(PagesHost&, Control& c, const std::string& v) { As<webui::TUniMemo>(c).addLine(v); }
void WritePicker(PagesHost&, Control& c, const std::string& v) {
  SetDateTime(As<webui::TUniDateTimePicker>(c), pages::KindOf(c), v);
}
void WriteLabel(PagesHost&, Control& c, const std::string& v) {
  WriteLinkOrText(As<webui::TUniLabel>(c), v);
}
void WriteButton(PagesHost& host, Control& c, const std::string& v) {
  if (!WriteButtonLike(host, c, v)) DoesNotFit(c);
}
// A music button may also be an image, which takes no value.
void WriteMusicButton(PagesHost& host, Control& c, const std::string& v) {
  WriteButtonLike(host, c, v);
}
void WritePictureUrl(PagesHost&, Control& c, const std::string& v) {
  As<webui::TUniImage>(c).setUrl(v);
}
void WriteListBox(PagesHost&, Control& c, const std::string& v) {
  As<webui::TUniListBox>(c).addItem(v);
}
void WriteCheckBox(PagesHost&, Control& c, const std::string& v) {
  // Only exactly "1" checks the box; "true", "01" or an empty value unchecks it. The same rule
  // holds for WriteRadio.
  As<webui::TUniCheckBox>(c).setChecked(v == "1");
}
void WriteRadio(PagesHost&, Control& c, const std::string& v) {
  As<webui::TUniRadioButton>(c).setChecked(v == "1");
}
void WritePanel(PagesHost&, Control& c, const std::string& v) { SetPanelCaption(c, v); }
void WriteFrame(PagesHost&, Control& c, const std::string& v) {
  // An HTML frame shows the HTML it is given; a frame address is checked like a link's.
  if (auto* u = dynamic_cast<webui::TUniURLFrame*>(&c)) {
    u->setUrl(SafeFrameUrl(v));
  } else if (auto* h = dynamic_cast<webui::TUniHTMLFrame*>(&c)) {
    h->setHtml(v);
  } else {
    As<webui::TUniPDFFrame>(c).setUrl(SafeFrameUrl(v));
  }
}
void WriteNumberEdit(PagesHost&, Control& c, const std::string& v) {
  As<webui::TUniNumberEdit>(c).setText(v);
}
void WriteProgress(PagesHost&, Control& c, const std::string& v) {
  auto& p = As<webui::TUniProgressBar>(c);
  const auto n = util::TryStrToInt(v);
  // Text that is not an integer puts the bar at its minimum, the position ClearProgress also uses,
  // which need not be 0.
  p.setPosition(n ? static_cast<int>(*n) : p.min());
}

void ClearEdit(PagesHost&, Control& c) { As<webui::TUniEdit>(c).setText({}); }
void ClearPicture(PagesHost&, Control& c) {
  auto& image = As<webui::TUniImage>(c);
  image.setUrl({});
  // The hint has to go with the address, since PictureBytes takes an empty hint as the sign that
  // no picture is embedded.
  image.setHint({});
}
void ClearComboBox(PagesHost&, Control& c) { As<webui::TUniComboBox>(c).setItemIndex(-1); }
void ClearMemo(PagesHost&, Control& c) { As<webui::TUniMemo>(c).setLines({}); }
void ClearPicker(PagesHost&, Control& c) {
  // There is no blank state: clearing runs the writer's conversion on empty text, with its
  // fallback to the current date or time.
  SetDateTime(As<webui::TUniDateTimePicker>(c), pages::KindOf(c), "");
}
void ClearLabel(PagesHost&, Control& c) { As<webui::TUniLabel>(c).setCaption({}); }
void ClearListBox(PagesHost&, Control& c) { As<webui::TUniListBox>(c).clearItems(); }
void ClearListView(PagesHost&, Control& c) {
  auto& l = As<webui::TUniListBox>(c);
  l.clearItems();
  l.setHint("0");
}
void ClearCheckBox(PagesHost&, Control& c) { As<webui::TUniCheckBox>(c).setChecked(false); }
void ClearRadio(PagesHost&, Control& c) { As<webui::TUniRadioButton>(c).setChecked(false); }
void ClearProgress(PagesHost&, Control& c) {
  auto& p = As<webui::TUniProgressBar>(c);
  p.setPosition(p.min());
}
void ClearPanel(PagesHost&, Control& c) { SetPanelCaption(c, ""); }
void ClearNumberEdit(PagesHost&, Control& c) { As<webui::TUniNumberEdit>(c).setText({}); }

}  // namespace kind_values

void ShowPicture(webui::TUniImage& image, std::string_view bytes, std::string_view ext) {
  // Address and hint are set as a pair: PictureBytes needs both to recover the bytes, and
  // SavePicture uses the hint as the file extension.
  image.setUrl("data:" + std::string(util::MimeType(ext)) + ";base64," +
               util::Base64EncodeBytes(bytes));
  image.setHint(std::string(ext));
}

std::optional<std::string> PictureBytes(const webui::TUniImage& image) {
  if (image.hint().empty()) return std::nullopt;
  const std::string& url = image.url();
  const auto comma = url.find(',');
  // Only the part before the first comma is searched for the base64 mark, so a data address in
  // another encoding is refused rather than decoded wrongly.
  if (!url.starts_with("data:") || comma == std::string::npos ||
      url.substr(0, comma).find(";base64") == std::string::npos) {
    return std::nullopt;
  }
  return util::Base64DecodeByteText(std::string_view(url).substr(comma + 1));
}

std::string GetRandomFileName(std::string_view sessionId) {
  // One generator per thread needs no lock. Two names can be equal only for the same session, the
  // same formatted time and the same draw from 0 to 9999.
  thread_local std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> dist(0, 9999);
  return std::string(sessionId) + util::FormatDateTime("yyyyMMddHHmmsszzz", util::Now()) +
         std::to_string(dist(rng));
}

std::string ControlValue(pages::PagesHost& host, webui::Control& c) {
  const KindRow* row = KindRowOf(c);
  // A control without a reader gives empty text, not kNotFound, so a reference to it is replaced
  // by nothing instead of staying in the text.
  return row != nullptr && row->read != nullptr ? row->read(host, c) : std::string();
}

std::string ReturnCreateControlValue(pages::PagesHost& host, std::string_view DesignName,
                                     int PageCount) {
  std::string share;
  // Share values are asked first, with the full name, so a share value hides a control of the same
  // name.
  if (logic::GetMyShareValue(SessionOf(host), DesignName, share)) return share;

  char size = 0;
  std::string_view name = DesignName;
  for (std::string_view prefix : {"?w.", "?h.", "?l.", "?t."}) {
    if (name.starts_with(prefix)) {
      // The letter after the question mark selects the measure: "?w.Edit1" leaves the name "Edit1"
      // and returns that control's width. Without a prefix, size stays 0 and the value itself is
      // returned.
      size = prefix[1];
      name.remove_prefix(prefix.size());
      break;
    }
  }
  webui::Control* c = pages::ReturnCreateControl(host.Pages(), name, PageCount);
  // This marker makes SubstituteReferences keep the reference as written and continue behind it.
  if (c == nullptr) return std::string(kNotFound);
  switch (size) {
    case 'w': return std::to_string(c->width());
    case 'h': return std::to_string(c->height());
    case 'l': return std::to_string(c->left());
    case 't': return std::to_string(c->top());
    default: return ControlValue(host, *c);
  }
}

void SetMyCreateControlValue(pages::PagesHost& host, std::string_view Value,
                             webui::Control& c) {
  const KindRow* row = KindRowOf(c);
  // A kind without a writer ignores the value silently.
  if (row != nullptr && row->write != nullptr) row->write(host, c, std::string(Value));
}

bool SetMyCreateControlValueEx(pages::PagesHost& host, std::string_view Value,
                               std::string_view DesignName, int PageCount) {
  if (logic::SetMyShareValue(SessionOf(host), DesignName, Value)) return true;
  webui::Control* c = pages::ReturnCreateControl(host.Pages(), DesignName, PageCount);
  if (c == nullptr) return false;
  SetMyCreateControlValue(host, Value, *c);
  // True means that the target exists, even if its kind has no writer and nothing changed.
  return true;
}

void SetMyCreateControlFontColor(webui::Control& c, std::string_view value) {
  if (!TakesColour(c, false) || IsHtmlLabel(c)) return;
  // Text that is not a number gives colour 0 rather than leaving the old colour.
  c.setFontColor(static_cast<webui::Color>(util::StrToInt64Def(value, 0)));
}

void SetMyCreateControlBackColor(webui::Control& c, std::string_view value) {
  if (!TakesColour(c, true) || IsHtmlLabel(c)) return;
  c.setColor(static_cast<webui::Color>(util::StrToInt64Def(value, 0)));
}

void ClearCreateControlValue(pages::PagesHost& host, std::string_view DesignName, int PageCount,
                             webui::Control* AControl) {
  webui::Control* c = AControl;
  // A control passed in is used directly and the name is ignored; the name matters only when
  // AControl is null.
  if (c == nullptr) {
    if (DesignName.find("ShareList(") != std::string_view::npos) {
      logic::SetMyShareValue(SessionOf(host), DesignName, "");
      return;
    }
    c = pages::ReturnCreateControl(host.Pages(), DesignName, PageCount);
    if (c == nullptr) {
      // An unknown name is reported to the user as an alert and nothing is cleared; no exception
      // reaches the caller.
      host.Logic().ShowAlert("控件:" + std::string(DesignName) + " 不存在");
      return;
    }
  }
  const KindRow* row = KindRowOf(*c);
  if (row != nullptr && row->clear != nullptr) row->clear(host, *c);
}

SubstitutionStats ReplaceMyCreateControlValue(pages::PagesHost& host, std::string& Condition,
                                              int PageCount, bool sqlForm) {
  return ReplaceMyCreateControlValue(host, Condition, PageCount,
                                     sqlForm ? ValueForm::Sql : ValueForm::Plain);
}

SubstitutionStats ReplaceMyCreateControlValue(pages::PagesHost& host, std::string& Condition,
                                              int PageCount, ValueForm form) {
  logic::SessionState& session = SessionOf(host);
  // The hooks hold references to this copy and to the session, which is sound because
  // SubstituteReferences runs them before this function returns.
  std::optional<logic::SessionState> quoted;  // made on first need, once per substitution
  SubstitutionHooks hooks;
  hooks.macros = [&session, &quoted, form](std::string& text, bool) {
    // The test is repeated for each pass because an inserted value can bring in new macros. The
    // SQL form copies the session only when the text names a share or URL value; the HTML form
    // needs the quoted copy whenever macros run.
    const bool quotes =
        form == ValueForm::Html ||
        (form == ValueForm::Sql && (text.find("@ShareValue[") != std::string::npos ||
                                    text.find("@ShareList(") != std::string::npos ||
                                    text.find("@UrlParaValue") != std::string::npos));
    if (!quotes) return logic::ReplaceMacros(session, text);
    if (!quoted) quoted = QuotedSession(session, form);
    logic::ReplaceMacros(*quoted, text);
  };
  hooks.value = [&host, PageCount](std::string_view name) {
    return ReturnCreateControlValue(host, name, PageCount);
  };
  if (form == ValueForm::Html) {
    // The escaping depends on where the reference stands, so the text before it is examined while
    // the reference is still in place.
    hooks.place = [](std::string_view text, std::size_t at, std::string_view value) {
      return PlaceValue(PlaceAt(text, at), value);
    };
  }
  // The flag makes control values get doubled quotes, as O'Brien becomes O''Brien. It is false for
  // HTML, where the place hook has already prepared the value.
  return SubstituteReferences(Condition, PageCount, hooks, form == ValueForm::Sql);
}

}  // namespace torvan::controls
