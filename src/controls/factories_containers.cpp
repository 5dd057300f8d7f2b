// Factories of the kinds that act or hold: buttons, logic holder buttons, image and music
// buttons, the grid, list boxes and list views, panels and scroll boxes, frames and the picture
// slider, and page controls.

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "controls/factories.h"
#include "controls/factory_common.h"
#include "controls/html_place.h"
#include "controls/layout.h"
#include "controls/snippets.h"
#include "controls/values.h"
#include "pages/names.h"
#include "util/items.h"
#include "util/paths.h"
#include "util/text.h"
#include "webui/config.h"
#include "webui/session.h"

namespace torvan::controls {
using namespace detail;
namespace fs = std::filesystem;

namespace {

// The value is -16777216 + 15: the system colour index sits in the low byte.
constexpr std::int64_t kButtonFaceColour = -16777201;  // system colour 15
constexpr std::int64_t kSilverColour = 12632256;

// Text that does not parse as an integer, empty text included, takes the fallback. A parsed 0 is a
// colour of its own and is kept.
webui::Color ColourOr(std::string_view text, std::int64_t fallback) {
  return static_cast<webui::Color>(util::TryStrToInt(text).value_or(fallback));
}

// Buttons and button-like panels share caption, colour and the wait mask.
template <class T>
void ButtonLook(pages::FactoryArgs& a, T& c) {
  // Here an empty ZUVButtonColor still sets a colour, the button face. Create_Panel differs: it
  // leaves the control's own colour alone when its colour text is empty.
  c.setCaption(a.start.ZUVCaption);
  c.setColor(ColourOr(a.start.ZUVButtonColor, kButtonFaceColour));
}

// An unknown or empty code gives an empty string, and Create_Button then leaves the icon position
// of the control unchanged.
std::string IconAlignOf(std::string_view code) {
  if (code == "iaTop") return "top";
  if (code == "iaBottom") return "bottom";
  if (code == "iaLeft") return "left";
  if (code == "iaRight") return "right";
  if (code == "iaCenter") return "center";
  return {};
}

// The glyph of a speed button: a file of the picture folder that must exist.
void LoadGlyph(pages::FactoryArgs& a, webui::TUniSpeedButton& b) {
  const auto& s = Session(a);
  const std::string name = P(a, "ButtonPicture");
  const fs::path dir = fs::path(s.SystemPath) / "UIPicture";
  // The name has to resolve within UIPicture; no result is treated like a missing file. The
  // error_code overload keeps is_regular_file from throwing its own filesystem error, so a failed
  // lookup ends in the message below.
  const auto file = util::ResolveInside(dir, name);
  std::error_code ec;
  if (!file || !fs::is_regular_file(file->path, ec)) {
    throw std::runtime_error("cannot load the picture file '" + (dir / name).string() + "'");
  }
  // The check above looks on disk under SystemPath while the browser loads through SystemUrl, so
  // both settings must lead to the same UIPicture folder.
  b.setIcon(PictureUrl(a, name));
}

// An unknown or empty code gives an empty string, which Create_Panel takes as "keep the border the
// control has".
std::string BorderStyleOf(std::string_view code) {
  if (code == "ubsFrameLowered") return "lowered";
  if (code == "ubsFrameRaised") return "raised";
  if (code == "ubsInset") return "inset";
  if (code == "ubsNone") return "none";
  if (code == "ubsOutset") return "outset";
  if (code == "ubsSingle") return "single";
  if (code == "ubsSolid") return "solid";
  return {};
}

// The slider page used when the server ships no "AllUser/lunbo.html".
constexpr std::string_view kDefaultSlider =
    "<div class=\"slider\" style=\"width:#VYX_WIDTH#;height:#VYX_HEIGHT#;overflow:hidden;"
    "position:relative\" data-interval=\"#VYX_TIME#\"><ul class=\"slider-main\" "
    "style=\"list-style:none;margin:0;padding:0\">#VYX_Pictures#</ul>"
    "<ul class=\"slider-nav\" style=\"display:none\">#VYX_Number#</ul></div>";

// The page is read again for each slider, so a changed file shows in the next slider created. It
// needs the same #VYX_ tokens as the built-in page, because CreateSlider fills in no others.
std::string SliderTemplate(pages::FactoryArgs& a) {
  auto html = util::ReadFile(fs::path(a.owner.session().filesPath()) / "AllUser" / "lunbo.html");
  return html ? std::move(*html) : std::string(kDefaultSlider);
}

// Builds the whole slider as one HTML text: the picture list becomes two parallel lists of li
// elements, which then replace tokens in the template. Unlike most factories here it ends without
// WriteCopyValue.
webui::Control* CreateSlider(pages::FactoryArgs& a) {
  auto& f = NewControl<webui::TUniHTMLFrame>(a);
  f.setAlign(DockOf(P(a, "Align"), f.align()));
  SetCreateControlInfo(a, f);
  std::string html = SliderTemplate(a);
  const std::string pictures = P(a, "Pictures");
  // A local list: the session's UserList also keeps waiting confirmation dialogs.
  std::string pictureLines, numberLines;
  // Items count from 1 and the first empty one ends the list, so "a.png,,b.png" gives a single
  // slide.
  for (int n = 1;; ++n) {
    std::string url = util::GetItem(pictures, ",", n);
    if (url.empty()) break;
    // Macros are replaced after the split at commas, so a replaced value that contains a comma
    // still makes one slide. The result is escaped only when it goes into the src attribute.
    ReplaceMyCreateControlValue(a.ctx.host, url, -2);
    pictureLines += "<li class=\"slider-panel\"><a href=\"\" target=\"_blank\"><img alt=\"\" "
                    "title=\"\" src=\"" + webui::HtmlEscape(url) + "\"></a></li>\r\n";
    // One number per picture, counted from 1, keeps the navigation list as long as the slide list.
    numberLines += "<li class=\"slider-item\">" + std::to_string(n) + "</li>\r\n";
  }
  // Width and height go into the template as written, so they carry their CSS unit, as the
  // defaults 650px and 430px do. The interval is different: it is parsed, and text that is no
  // integer becomes 2000.
  std::string width = P(a, "PicWidth");
  std::string height = P(a, "PicHeight");
  util::ReplaceText(html, "#VYX_TIME#", std::to_string(util::StrToIntDef(P(a, "TimeLen"), 2000)), false);
  util::ReplaceText(html, "#VYX_WIDTH#", width.empty() ? "650px" : width, false);
  util::ReplaceText(html, "#VYX_HEIGHT#", height.empty() ? "430px" : height, false);
  // The pictures go in after the time and size tokens have been handled, so a picture text that
  // happens to contain #VYX_WIDTH# keeps it.
  util::ReplaceText(html, "#VYX_Pictures#", pictureLines, false);
  util::ReplaceText(html, "#VYX_Number#", numberLines, false);
  f.setHtml(std::move(html));
  return &f;
}

// A hidden button that only carries a name and a kind code in its tag. It does not go through
// SetCreateControlInfo, so name, tag and parent are set by hand, and no click handler is bound
// here. The name combines the design name with the page number, which must be an integer text.
webui::Control* CreateLogicHolder(pages::FactoryArgs& a) {
  auto& b = NewControl<webui::TUniButton>(a);
  b.setName(pages::GetRealControlName(a.designName, PageNumber(a)));
  b.setTag(pages::Code(a.kind));
  b.setParent(&a.parent);
  b.setVisible(false);
  return &b;
}

}  // namespace

// ButtonStyle picks the class: "1" a speed button with a picture, "2" a panel that acts as a
// button, and other values, empty included, the plain button. The branches set what is special to
// the class; the base pointer then lets them share the click binding, CSS, script and copy value
// steps below.
webui::Control* Create_Button(pages::FactoryArgs& a) {
  if (a.kind == Kind::LogicHolder || a.kind == Kind::LogicHolder300) return CreateLogicHolder(a);
  const std::string style = P(a, "ButtonStyle");
  webui::Control* c = nullptr;
  if (style == "1") {
    auto& b = NewControl<webui::TUniSpeedButton>(a);
    SetCreateControlInfo(a, b);
    if (auto align = IconAlignOf(P(a, "IconAlign")); !align.empty()) b.setIconAlign(align);
    b.setCaption(a.start.ZUVCaption);
    ApplyWaitMask(a.start, b);
    // A missing picture raises here, so a speed button whose file cannot be found never reaches
    // the click binding below.
    LoadGlyph(a, b);
    c = &b;
  } else if (style == "2") {
    auto& p = NewControl<webui::TUniPanel>(a);
    SetCreateControlInfo(a, p);
    ButtonLook(a, p);
    ApplyWaitMask(a.start, p);
    // A panel does not look clickable by itself; the hand cursor and the missing border make it
    // pass for a button.
    p.setCursor("pointer");
    p.setBorder(false);
    c = &p;
  } else {
    auto& b = NewControl<webui::TUniButton>(a);
    SetCreateControlInfo(a, b);
    ButtonLook(a, b);
    ApplyWaitMask(a.start, b);
    c = &b;
  }
  Bind(a.ctx.host, *c, "click", Handler::MyButtonOnNormalClick);
  AddCssLine(a.properties, *c);
  SetJSCode(a.properties, *c);
  WriteCopyValue(a, *c);
  return c;
}

// AutoSize and Stretch are only ever switched on here; values other than "1" leave the image's own
// setting. The URL is built without the file check that LoadGlyph does, so a missing picture does
// not stop the page from being created.
webui::Control* Create_ImageButton(pages::FactoryArgs& a) {
  auto& i = NewControl<webui::TUniImage>(a);
  SetCreateControlInfo(a, i);
  if (P(a, "AutoSize") == "1") i.setAutoSize(true);
  if (P(a, "Stretch") == "1") i.setStretch(true);
  i.setCursor("pointer");
  i.setUrl(PictureUrl(a, P(a, "Picture")));
  Bind(a.ctx.host, i, "click", Handler::MyButtonOnNormalClick);
  ApplyWaitMask(a.start, i);
  WriteCopyValue(a, i);
  return &i;
}

// Only the button types "0", "1" and "2" create a control. Other values return null before
// anything is created, so callers must accept a null result.
webui::Control* Create_MusicButton(pages::FactoryArgs& a) {
  const std::string type = P(a, "ButtonType");
  webui::Control* c = nullptr;
  if (type == "0") {
    auto& i = NewControl<webui::TUniImage>(a);
    SetCreateControlInfo(a, i);
    i.setUrl(PictureUrl(a, P(a, "Picture")));
    c = &i;
  } else if (type == "1") {
    auto& b = NewControl<webui::TUniButton>(a);
    SetCreateControlInfo(a, b);
    ButtonLook(a, b);
    b.setCursor("pointer");
    c = &b;
  } else if (type == "2") {
    auto& p = NewControl<webui::TUniPanel>(a);
    SetCreateControlInfo(a, p);
    ButtonLook(a, p);
    p.setCursor("pointer");
    p.setBorder(false);
    c = &p;
  } else {
    return nullptr;
  }
  AddCssLine(a.properties, *c);
  // The click is handled by script in the browser, not by a Bind handler as in Create_Button. The
  // code is made from the music setting, the related control and the page count.
  c->addClientEvent(MusicClickCode(P(a, "SetMusic"), P(a, "RControl"), a.pageCount));
  WriteCopyValue(a, *c);
  return c;
}

webui::Control* Create_DbGrid(pages::FactoryArgs& a) {
  auto& g = NewControl<webui::TUniDBGrid>(a);
  SetCreateControlInfo(a, g);
  const std::string set = P(a, "GridSet");
  // GridSet is a list of fields split at "<p>", counted from 1. Field 6 is not read here.
  auto field = [&set](int n) { return util::GetItem(set, "<p>", n); };
  // These three are switched on first and the fields below only switch them off with "0". A short
  // or empty GridSet therefore leaves titles and both kinds of lines visible.
  g.setTitles(true);
  g.setColumnLines(true);
  g.setRowLines(true);
  const int rowCount = util::StrToIntDef(P(a, "RowCount"), 25);
  // RowCount matters only when field 1 is "1"; otherwise the page size is 0. With field 1 set and
  // no usable RowCount, a page has 25 rows.
  g.setPageSize(field(1) == "1" ? rowCount : 0);
  if (field(2) == "1") g.setCheckboxes(true);
  if (field(3) == "0") g.setRowLines(false);
  if (field(4) == "0") g.setColumnLines(false);
  if (field(5) == "0") g.setTitles(false);
  if (field(7) == "1") g.setMultiSelect(true);
  if (field(8) == "0") g.setBorder(false);
  g.setTitle(field(9));
  const std::string titleAlign = field(10);
  // AlignmentCode turns unknown codes into left, so the code is tested first. An empty field then
  // keeps the alignment the grid already has.
  if (titleAlign == "0" || titleAlign == "1" || titleAlign == "2") {
    g.setTitleAlign(AlignmentCode(titleAlign));
  }
  g.setRowHeight(util::StrToIntDef(field(11), 0));
  webui::Font titleFont;
  titleFont.charset = kFontCharset;
  titleFont.name = field(12);
  // Read as 64 bits before the cast, so colour values beyond the int range still parse.
  titleFont.color = static_cast<webui::Color>(util::StrToInt64Def(field(13), 0));
  titleFont.size = util::StrToIntDef(field(14), kDefaultFontSize);
  g.setTitleFont(titleFont);
  AddCssLine(a.properties, g);

  const std::string lists = P(a, "FieldLists");
  std::vector<webui::GridColumn> columns;
  // Columns are split at "<c>" and their parts at "|". "id|No.|60|1<c>name|Name|120|0" gives a
  // centred column id titled No. and a left-aligned column name. An empty entry ends the list,
  // even if more follow.
  for (int n = 1;; ++n) {
    const std::string col = util::GetItem(lists, "<c>", n);
    if (col.empty()) break;
    webui::GridColumn column;
    column.field = util::GetItem(col, "|", 1);
    column.title = util::GetItem(col, "|", 2);
    // The width text is worked out against the grid's own width, so the columns must be built
    // after SetCreateControlInfo.
    column.width = GridColumnWidth(util::GetItem(col, "|", 3), g.width());
    column.align = AlignmentCode(util::GetItem(col, "|", 4));
    columns.push_back(std::move(column));
  }
  g.setColumns(std::move(columns));
  g.setLoadMask(P(a, "ScreenMask") == "1" ? "加载数据，请稍后..." : "");
  if (P(a, "DataSendToControl") == "1") {
    Bind(a.ctx.host, g, "rowclick", Handler::MyUniDBGrid1CellClick);
  }
  return &g;
}

webui::Control* Create_ListBox(pages::FactoryArgs& a) {
  auto& l = NewControl<webui::TUniListBox>(a);
  SetCreateControlInfo(a, l);
  AddCssLine(a.properties, l);
  // A non-empty Compenontname takes precedence: the click then passes to that handler alone, and
  // logic in the properties is not bound. Without it, the click is bound only if there is logic.
  if (!P(a, "Compenontname").empty()) {
    Bind(a.ctx.host, l, "click", Handler::MyListBoxColDataToCompenont);
  } else {
    BindIfLogic(a, l, Handler::MyListBoxExecLogical);
  }
  ApplyListMask(a.properties, l);
  WriteCopyValue(a, l);
  return &l;
}

// Creates a scroll box or one of the panel classes, then docks it and hands it to
// MyInsertControlToPanel together with the page file. The control has its look and place before
// that call. Colour text that is present but not an integer becomes silver.
webui::Control* Create_Panel(pages::FactoryArgs& a) {
  webui::Control* c = nullptr;
  if (a.kind == Kind::ScrollBox) {
    auto& s = NewControl<webui::TUniScrollBox>(a);
    if (!a.start.ZUVButtonColor.empty()) s.setColor(ColourOr(a.start.ZUVButtonColor, kSilverColour));
    SetCreateControlInfo(a, s);
    c = &s;
  } else {
    std::string type = P(a, "PanelType");
    if (type.empty()) type = "TextPanel";
    // Set only for TextPanel and TitlePanel. It keeps the typed pointer, because border style and
    // text alignment are applied to TUniPanel and not to the simple panel or the group box.
    webui::TUniPanel* panel = nullptr;
    if (type == "SimplePanel") {
      auto& p = NewControl<webui::TUniSimplePanel>(a);
      SetCreateControlInfo(a, p);
      AddCssLine(a.properties, p);
      BindIfLogic(a, p, Handler::MyExecControlLogical);
      c = &p;
    } else if (type == "TextPanel" || type == "TitlePanel") {
      auto& p = NewControl<webui::TUniPanel>(a);
      SetCreateControlInfo(a, p);
      AddCssLine(a.properties, p);
      p.setCaption(a.start.ZUVCaption);
      if (type == "TitlePanel") {
        p.setTitleVisible(true);
        p.setCollapsed(true);
        p.setTitle(P(a, "Title"));
        p.setCollapsible(P(a, "Collapsible") == "1");
      }
      BindIfLogic(a, p, Handler::MyExecControlLogical);
      panel = &p;
      c = &p;
    } else if (type == "GroupPanel") {
      auto& g = NewControl<webui::TUniGroupBox>(a);
      SetCreateControlInfo(a, g);
      AddCssLine(a.properties, g);
      g.setCaption(a.start.ZUVCaption);
      c = &g;
    } else {
      // An unknown type raises, while an empty one has already become TextPanel above.
      throw std::runtime_error("PanelType '" + type + "' names no panel class");
    }
    const std::string colour = P(a, "PanelColor");
    if (!colour.empty()) c->setColor(ColourOr(colour, kSilverColour));
    if (panel != nullptr) {
      if (auto style = BorderStyleOf(P(a, "PanelStyle")); !style.empty()) panel->setBorderStyle(style);
      const std::string align = P(a, "Alignment");
      if (align == "taLeft") panel->setTextAlign(webui::TextAlign::Left);
      if (align == "taCenter") panel->setTextAlign(webui::TextAlign::Center);
      if (align == "taRight") panel->setTextAlign(webui::TextAlign::Right);
    }
  }
  // Passing the current dock as the fallback means a missing Align changes nothing.
  c->setAlign(DockOf(P(a, "Align"), c->align()));
  pages::MyInsertControlToPanel(a.ctx, a.owner, *c, a.pageFile, a.pageCount);
  WriteCopyValue(a, *c);
  return c;
}

// FrameStyle "0" makes a URL frame, "1" an HTML frame that gets no content here, and "2" a PDF
// frame. Other values, empty included, return null with nothing created.
webui::Control* Create_URLFrame(pages::FactoryArgs& a) {
  if (a.kind == Kind::PictureSlider) return CreateSlider(a);
  const std::string style = P(a, "FrameStyle");
  webui::Control* c = nullptr;
  if (style == "0" || style == "2") {
    std::string url = P(a, "URL");
    if (!url.empty()) ReplaceMyCreateControlValue(a.ctx.host, url, PageNumber(a));
    // This runs after the macros are replaced, so it works on the final address, including the
    // parts the macros brought in.
    url = SafeFrameUrl(url);
    if (style == "0") {
      auto& f = NewControl<webui::TUniURLFrame>(a);
      SetCreateControlInfo(a, f);
      if (!url.empty()) f.setUrl(url);
      c = &f;
    } else {
      auto& f = NewControl<webui::TUniPDFFrame>(a);
      SetCreateControlInfo(a, f);
      f.setUrl(url);
      c = &f;
    }
  } else if (style == "1") {
    auto& f = NewControl<webui::TUniHTMLFrame>(a);
    SetCreateControlInfo(a, f);
    f.setAutoScroll(true);
    c = &f;
  } else {
    return nullptr;
  }
  WriteCopyValue(a, *c);
  return c;
}

webui::Control* Create_TPageControl(pages::FactoryArgs& a) {
  auto& p = NewControl<webui::TUniPageControl>(a);
  SetCreateControlInfo(a, p);
  AddCssLine(a.properties, p);
  // The page control is named, placed and styled before it is passed on with the page file for its
  // tab sheets; the copy value step comes after them.
  pages::MyInsertTabSheetToPageControl(a.ctx, a.owner, p, a.pageFile, a.pageCount);
  WriteCopyValue(a, p);
  return &p;
}

// A list box whose items are shown as HTML. No click handler, list mask or copy value is set here,
// unlike in Create_ListBox.
webui::Control* Create_ListView(pages::FactoryArgs& a) {
  auto& l = NewControl<webui::TUniListBox>(a);
  SetCreateControlInfo(a, l);
  AddCssLine(a.properties, l);
  l.setHtml(true);
  l.setHint("0");
  return &l;
}

}  // namespace torvan::controls
