/*
 * Builds small pages through the registered factories and checks the controls that result:
 * position, fonts, properties, events, generated HTML and nested children. Most tests write a page
 * text, build it into the fixture's 375 by 600 container and look controls up by design name; the
 * last few call the date and placement helpers directly. Two kinds of bad input are kept apart
 * throughout: values that fall back to a default, and values that fail the build and stop the
 * controls after them.
 */
#include "controls/factories.h"

#include <gtest/gtest.h>

#include "controls/create_info.h"
#include "unit/controls/fixture.h"
#include "util/datetime.h"

namespace torvan::controls {
namespace {
using testing::ControlEntry;
using testing::PageFixture;
using testing::PageText;
using testing::Start;

class Factories : public ::testing::Test, public PageFixture {};

// Expected numbers follow from the 375 by 600 container, so changing the fixture's bounds changes
// them all.
TEST_F(Factories, CentredRelativeAndMargins) {
  ASSERT_TRUE(build(PageText({
      {"A", Start({{1, "10"}, {2, "5"}, {3, "8"}, {4, "100"}, {5, "20"}, {25, "1"}})},
      {"B", Start({{1, "20"}, {2, "30"}, {3, "8"}, {4, "50"}, {26, "A"}})},
      {"C", Start({{1, "20"}, {2, "60"}, {3, "1"}, {4, "80"}, {24, "10"}})},
      {"D", Start({{1, "20"}, {2, "90"}, {3, "1"}, {4, "100"}, {23, "1"}, {24, "10"}})},
      {"E", Start({{1, "0"}, {2, "40"}, {3, "1"}, {5, "20"}, {27, "10"}, {28, "1"}})},
  })));
  auto& a = as<webui::TUniLabel>("A");
  EXPECT_EQ(a.name(), "A_1");
  // Centred: (375 - 100) / 2 = 137.5, cut to 137; the designed left of 10 is not used for the
  // position.
  EXPECT_EQ(a.left(), 137);
  // B names A in field 26 and keeps its designed distance from it: 20 - 10 = 10, so 137 + 10 =
  // 147.
  EXPECT_EQ(as<webui::TUniLabel>("B").left(), 147);
  // Both follow the page's centre when the screen changes size.
  for (const char* n : {"A", "B"})
    EXPECT_EQ(as<webui::TUniLabel>(n).anchors(), webui::kAnchorTop | webui::kAnchorCentre) << n;
  auto& c = as<webui::TUniEdit>("C");
  // Field 24 is a right margin here, and the edit stretches to meet it: 375 - 20 - 10 = 345.
  EXPECT_EQ(c.width(), 345);
  EXPECT_EQ(c.anchors(), webui::kAnchorLeft | webui::kAnchorTop | webui::kAnchorRight);
  auto& d = as<webui::TUniEdit>("D");
  // With field 23 set the edit keeps its width and moves instead: 375 - 100 - 10 = 265.
  EXPECT_EQ(d.left(), 265);
  EXPECT_EQ(d.anchors(), webui::kAnchorTop | webui::kAnchorRight);
  auto& e = as<webui::TUniEdit>("E");
  // Measured from the bottom edge: 600 - 20 - 10 = 570.
  EXPECT_EQ(e.top(), 570);
  EXPECT_EQ(e.anchors(), webui::kAnchorLeft | webui::kAnchorBottom);
}

TEST_F(Factories, VisibilityFontsAndTag) {
  ASSERT_TRUE(build(PageText({
      {"L", Start({{3, "8"}, {17, "SimSun"}, {18, "x"}, {19, "255"}, {20, "false"}, {22, "0"}})},
      {"I", Start({{3, "2"}, {17, "SimSun"}, {18, "20"}, {20, "0"}})},
  })));
  auto& l = as<webui::TUniLabel>("L");
  EXPECT_TRUE(l.visible());
  EXPECT_FALSE(l.enabled());
  EXPECT_EQ(l.tag(), 8);
  EXPECT_EQ(l.font().name, "SimSun");
  // The size x is not a number, so the default of 11 applies and the build goes on.
  EXPECT_EQ(l.font().size, 11);
  EXPECT_EQ(l.font().color, 255);
  EXPECT_EQ(l.font().charset, 134);
  auto& i = as<webui::TUniImage>("I");
  EXPECT_FALSE(i.visible());
  EXPECT_EQ(i.font().name, "");  // images keep the default font
}

TEST_F(Factories, FailureStopsTheContainer) {
  EXPECT_FALSE(build(PageText({
      {"A", Start({{3, "8"}})},
      {"B", Start({{3, "8"}, {4, "wide"}})},
      {"C", Start({{3, "8"}})},
  })));
  // Controls are built in page order: A was finished before B failed and stays, while C was never
  // reached.
  EXPECT_NE(find("A"), nullptr);
  EXPECT_EQ(find("C"), nullptr);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "控件 : B 'wide' is not a valid integer value");
}

// The bad value may turn up after part of the control exists. Whatever was made for B, including a
// companion label, has to be gone from the container and from the operations sent to the browser,
// leaving A alone.
TEST_F(Factories, AControlThatFailsIsNeitherKeptNorShown) {
  const ControlEntry failing[] = {
      {"B", Start({{3, "1"}, {4, "abc"}})},             // edit
      {"B", Start({{3, "13"}, {5, "tall"}, {11, "x"}})},  // edit with its companion label
      {"B", Start({{3, "9"}}), {"ButtonStyle=1"}},      // speed button without its picture
      {"B", Start({{3, "15"}}), {"Min=low"}},           // progress bar
  };
  for (const ControlEntry& b : failing) {
    SCOPED_TRACE(b.start);
    container->destroyComponents();
    // Drops the operations left from the previous round, so that the dump below covers this build
    // alone.
    env.takeOps();
    EXPECT_FALSE(build(PageText({{"A", Start({{3, "8"}})}, b})));
    ASSERT_EQ(container->componentCount(), 1u);
    EXPECT_EQ(container->component(0).name(), "A_1");
    const std::string ops = env.takeOps().dump();
    EXPECT_EQ(ops.find("TUniEdit"), std::string::npos) << ops;
    EXPECT_EQ(ops.find("TUniSpeedButton"), std::string::npos) << ops;
    EXPECT_EQ(ops.find("TUniProgressBar"), std::string::npos) << ops;
  }
}

TEST_F(Factories, SpeedButtonWithoutPictureFails) {
  EXPECT_FALSE(build(PageText({{"S", Start({{3, "9"}}), {"ButtonStyle=1"}},
                               {"After", Start({{3, "8"}})}})));
  EXPECT_EQ(find("After"), nullptr);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_TRUE(host.messages[0].starts_with("控件 : S cannot load the picture file")) << host.messages[0];
}

// Unknown kinds, and known kinds with a blank or unknown sub-type, are skipped without an error,
// so the build succeeds and reaches After.
TEST_F(Factories, KindsThatCreateNothing) {
  ASSERT_TRUE(build(PageText({
      {"M", Start({{3, "28"}}), {"ButtonType="}},
      {"F", Start({{3, "20"}}), {"FrameStyle=9"}},
      {"P", Start({{3, "30"}})},
      {"T", Start({{3, "100"}})},
      {"X", Start({{3, "77"}})},
      {"After", Start({{3, "8"}})},
  })));
  EXPECT_EQ(container->componentCount(), 1u);
  EXPECT_NE(find("After"), nullptr);
}

// An unknown panel type is an error with a message, unlike the unknown frame style above, which is
// skipped.
TEST_F(Factories, BadPanelTypeFails) {
  EXPECT_FALSE(build(PageText({{"P", Start({{3, "19"}}), {"PanelType=Round"}}})));
  EXPECT_EQ(host.messages.size(), 1u);
}

// The start record asks for a visible button at 50, 60; the factory overrides that, and the tag
// still carries the kind number 23.
TEST_F(Factories, LogicHolderIsHiddenWhateverItsStart) {
  ASSERT_TRUE(build(PageText({{"H", Start({{1, "50"}, {2, "60"}, {3, "23"}, {20, "1"}})}})));
  auto& h = as<webui::TUniButton>("H");
  EXPECT_FALSE(h.visible());
  EXPECT_EQ(h.left(), 0);
  EXPECT_EQ(h.tag(), 23);
}

TEST_F(Factories, EditProperties) {
  ASSERT_TRUE(build(PageText({
      {"E1", Start({{3, "1"}, {8, "1"}}),
       {"DefaultValue=name", "Text=@DATE", "CharCase=2", "Alignment=1", "PasswordType=1",
        "MaxLength=x", "InputType=tel", "ScreenMask=1", "CSS=afterrender=function(){}"}},
      {"E2", Start({{3, "1"}}), {"Text=@ID", "ExecLogical.SQLString1=X()", "LogicalType=enter"}},
      {"E3", Start({{3, "1"}}), {"Text=plain", "ExecLogical.SQLString1=X()", "LogicalType=none"}},
      {"N", Start({{3, "25"}}), {"ScreenMask=1", "MaskShow=wait"}},
  })));
  auto& e1 = as<webui::TUniEdit>("E1");
  EXPECT_EQ(e1.emptyText(), "name");
  EXPECT_EQ(e1.text(), "");
  EXPECT_TRUE(e1.readOnly());
  EXPECT_EQ(e1.charCase(), webui::CharCase::Upper);
  EXPECT_EQ(e1.textAlign(), webui::TextAlign::Center);
  EXPECT_TRUE(e1.password());
  // The length x is not a number, so the default of 20 is used.
  EXPECT_EQ(e1.maxLength(), 20);
  // ScreenMask without MaskShow takes the default message. It has an ASCII comma, whereas the
  // button's default has a full-width one, so the two strings cannot be shared. The mask gets its
  // text but is not yet enabled.
  EXPECT_EQ(e1.mask().text, "正在加载数据,请稍候...");
  EXPECT_TRUE(e1.mask().showMessage);
  EXPECT_FALSE(e1.mask().enabled);
  auto& n = *find("N");
  EXPECT_EQ(n.mask().text, "wait");
  EXPECT_TRUE(n.mask().showMessage);
  EXPECT_FALSE(n.mask().enabled);
  ASSERT_EQ(e1.clientEvents().size(), 1u);
  EXPECT_EQ(e1.clientEvents()[0].first, "afterrender");
  ASSERT_EQ(host.logic.scripts.size(), 1u);
  // The input type is set by script on the inner input element, whose id is the control's id plus
  // -inputEl.
  EXPECT_EQ(host.logic.scripts[0], "$(\"#" + e1.jsId() + "-inputEl\").attr(\"type\",\"tel\");");

  host.logic.state.UserId = "u1";
  auto& e2 = as<webui::TUniEdit>("E2");
  // LogicalType picks the event that runs the logic: enter replaces the click, and none binds
  // nothing for enter even though E3 has a script.
  EXPECT_TRUE(e2.handles("enter"));
  EXPECT_FALSE(e2.handles("click"));
  EXPECT_FALSE(as<webui::TUniEdit>("E3").handles("enter"));
  EXPECT_EQ(as<webui::TUniEdit>("E3").text(), "plain");
}

TEST_F(Factories, CompanionLabelEndsAtTheEdit) {
  ASSERT_TRUE(build(PageText({{"E", Start({{1, "100"}, {2, "10"}, {3, "13"}, {11, "姓名"},
                                           {14, "SimSun"}, {15, "0"}, {16, "12"}})}})));
  // The label is named MEL plus the edit's design name and the page suffix, so E on page 1 gives
  // MELE_1.
  auto* label = dynamic_cast<webui::TUniLabel*>(container->findComponent("MELE_1"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->caption(), "姓名");
  EXPECT_EQ(label->top(), 11);
  // The label's right edge meets the edit's left at 100. The sum is tested because the width
  // itself depends on how the caption is measured.
  EXPECT_EQ(label->left() + label->width(), 100);
  EXPECT_GT(label->width(), 0);
}

// Blank numbers in the companion label's font fields fail the build, whereas a bad size in field
// 18 falls back to 11.
TEST_F(Factories, CompanionLabelNeedsIntegerFont) {
  EXPECT_FALSE(build(PageText({{"E", Start({{3, "13"}, {16, ""}})}})));
}

TEST_F(Factories, ComboMemoAndLabelLinks) {
  ASSERT_TRUE(build(PageText({
      {"C", Start({{3, "3"}}), {"ValueString=a,,b", "Style=1", "LogicalEvent=OnSelect"}},
      {"M", Start({{3, "4"}}), {"Text=x,y"}},
      {"L", Start({{3, "8"}, {7, "cap"}}), {"UrlLink=6", "txtHTML=123", "UrlText=call"}},
  })));
  auto& c = as<webui::TUniComboBox>("C");
  // The list ends at the first empty piece, so a,,b yields a alone and b is lost.
  EXPECT_EQ(c.items(), std::vector<std::string>{"a"});
  EXPECT_EQ(c.itemIndex(), 0);
  EXPECT_FALSE(c.editable());
  EXPECT_TRUE(c.handles("select"));
  auto& m = as<webui::TUniMemo>("M");
  // One comma in the text leaves an empty line between x and y.
  EXPECT_EQ(m.lines(), (util::TextList{"x", "", "y"}));
  auto& l = as<webui::TUniLabel>("L");
  // The link replaces the caption cap from field 7, and the label has to be in HTML mode for the
  // tag to work as a link.
  EXPECT_EQ(l.caption(), "<a href=\"Tel:123\">call</a>");
  EXPECT_TRUE(l.html());
}

// Markup written in the page itself, such as the <b> in R, passes through, but text brought in by
// a macro is escaped. The escaping must therefore apply to the macro's value and not to the
// finished string. In L a javascript: address is replaced by #.
TEST_F(Factories, RawHtmlLinkEscapesWhatItsMacrosBringIn) {
  host.logic.state.SetShareValue(1, "<img src=x onerror=alert(1)>");
  ASSERT_TRUE(build(PageText({
      {"R", Start({{3, "8"}}), {"UrlLink=7", "txtHTML=<b>@ShareValue[1]</b>"}},
      {"L", Start({{3, "8"}}), {"UrlLink=2", "txtHTML=javascript:x", "UrlText=@ShareValue[1]"}},
  })));
  EXPECT_EQ(as<webui::TUniLabel>("R").caption(), "<b>&lt;img src=x onerror=alert(1)&gt;</b>");
  EXPECT_EQ(as<webui::TUniLabel>("L").caption(),
            "<a href=\"#\" target=\"_blank\">&lt;img src=x onerror=alert(1)&gt;</a>");
}

TEST_F(Factories, MediaLabels) {
  ASSERT_TRUE(build(PageText({
      {"Song", Start({{3, "27"}}), {"ShowControl=1", "Url=0", "Filename=a.mp3"}},
      {"Cam", Start({{3, "26"}}), {"ImageName=Img", "CutXY=0", "FitXY=1", "KeepXY=1"}},
      {"Play", Start({{3, "28"}, {7, "Go"}}), {"ButtonType=1", "SetMusic=Song", "RControl=B1"}},
  })));
  // The audio element's id is the bare design name, without the page suffix that the file input of
  // Cam carries. With Url=0 the file name is resolved under the system URL's UIPicture folder.
  EXPECT_EQ(as<webui::TUniLabel>("Song").caption(),
            "<audio id=\"Song\"  controls=\"controls\"  src=\"http://h/app/UIPicture/a.mp3\"></audio>");
  EXPECT_TRUE(as<webui::TUniLabel>("Cam").caption().starts_with("<input id=\"Cam_1\" type=\"file\""));
  auto& play = as<webui::TUniButton>("Play");
  ASSERT_EQ(play.clientEvents().size(), 1u);
  EXPECT_EQ(play.clientEvents()[0].first, "click");
  // The client click handler posts the control named in RControl and the page number, here B1 and
  // 1.
  EXPECT_NE(play.clientEvents()[0].second.find("[\"LC=B1\",\"PC=1\"]"), std::string::npos);
}

TEST_F(Factories, GridColumnsAndOptions) {
  ASSERT_TRUE(build(PageText({{"G", Start({{3, "11"}, {4, "300"}, {5, "200"}}),
                               {"GridSet=1<p>1<p>0", "RowCount=x",
                                "FieldLists=F|Title|25%|1|0<c>G|T2|abc<c><c>H|T3|10"}}})));
  auto& g = as<webui::TUniDBGrid>("G");
  // RowCount=x is not a number, so the page size falls back to 25.
  EXPECT_EQ(g.pageSize(), 25);
  EXPECT_TRUE(g.checkboxes());
  // FieldLists also ends at its first empty entry: F and G become columns, H after the gap does
  // not.
  ASSERT_EQ(g.columns().size(), 2u);
  // Percentages are taken of the grid's width, 25% of 300 = 75; the unreadable width abc below
  // becomes 64.
  EXPECT_EQ(g.columns()[0].width, 75);
  EXPECT_EQ(g.columns()[0].align, webui::TextAlign::Center);
  EXPECT_EQ(g.columns()[0].title, "Title");
  EXPECT_EQ(g.columns()[1].width, 64);
  EXPECT_FALSE(g.handles("rowclick"));
}

TEST_F(Factories, ButtonsAlwaysBindTheirClick) {
  ASSERT_TRUE(build(PageText({
      {"B", Start({{3, "9"}, {7, "OK"}, {9, "1"}, {21, "x"}}),
       {"<JSFuntion>", "click", "<JSCode>", "<click>", "function(){a();}", "</click>", "</JSCode>",
        "</JSFuntion>"}},
      {"P", Start({{3, "9"}, {21, "255"}}), {"ButtonStyle=2"}},
  })));
  auto& b = as<webui::TUniButton>("B");
  // Neither button has any logic script, yet both handle the click, unlike check boxes, which bind
  // it when a script is present.
  EXPECT_TRUE(b.handles("click"));
  EXPECT_EQ(b.caption(), "OK");
  // The colour x cannot be read, so the button's default colour is used.
  EXPECT_EQ(b.color(), static_cast<webui::Color>(0xFF00000F));
  EXPECT_TRUE(b.mask().enabled);
  EXPECT_EQ(b.mask().text, "正在加载数据，请稍候...");
  // Every line of the block gives an entry; the marker lines give empty code.
  ASSERT_GE(b.clientEvents().size(), 1u);
  EXPECT_EQ(b.clientEvents()[0], (std::pair<std::string, std::string>{"click", "function(){a();}"}));
  auto& p = as<webui::TUniPanel>("P");
  EXPECT_EQ(p.color(), 255);
  EXPECT_FALSE(p.border());
  EXPECT_TRUE(p.handles("click"));
}

// Children are described in sections of their own, passed as extra lines: Panel_P lists In, and
// TabSheet_Sheet lists OnSheet. The page control's entry is keyed Sheet_1, while the section of
// that sheet omits the suffix.
TEST_F(Factories, PanelsBuildTheirChildren) {
  std::string text = PageText({{"P", Start({{1, "10"}, {3, "19"}, {4, "200"}}), {"PanelType=TitlePanel", "Title=T"}, "Panel"},
                               {"PC", Start({{3, "21"}}), {}, "PageControl"}},
                              {"<Panel_P>", "In=Control", "</Panel_P>", "<Control_In>",
                               "Start=" + Start({{1, "5"}, {3, "8"}, {25, "1"}, {4, "100"}}),
                               "</Control_In>", "<PageControl_PC>", "Sheet_1=First",
                               "</PageControl_PC>", "<TabSheet_Sheet>", "OnSheet=Control",
                               "</TabSheet_Sheet>", "<Control_OnSheet>",
                               "Start=" + Start({{3, "14"}, {7, "c"}}), "</Control_OnSheet>"});
  ASSERT_TRUE(build(text));
  auto& in = as<webui::TUniLabel>("In");
  EXPECT_EQ(in.parent(), find("P"));
  // (200 - 100) / 2 = 50, measured in the parent panel and not in the page.
  EXPECT_EQ(in.left(), 50);  // centred in the 200-pixel panel
  auto& sheetChild = as<webui::TUniCheckBox>("OnSheet");
  ASSERT_NE(sheetChild.parent(), nullptr);
  EXPECT_EQ(sheetChild.parent()->name(), "Sheet_1");
}

TEST(JSCode, EveryBlockLineGivesAnEntry) {
  const std::vector<std::string> props = {"Start=x",     "<JSFuntion>", "click",
                                          "dblclick",    "<JSCode>",    "<click>",
                                          "a();",        "b();",        "</click>",
                                          "</JSCode>",   "</JSFuntion>"};
  const util::TextList lines = JSCodeLines(props);
  // Eight lines lie between the opening and closing JSFuntion markers, and each becomes an entry,
  // including the code lines and the inner markers.
  ASSERT_EQ(lines.count(), 8u);
  EXPECT_EQ(lines[0], "click=a();\r\nb();");
  EXPECT_EQ(lines[1], "dblclick=");  // no sub-section: empty code
  EXPECT_EQ(lines[2], "<JSCode>=");
}

TEST_F(Factories, ClickRunsTheControlsLogic) {
  ASSERT_TRUE(build(PageText({
      {"Check", Start({{3, "14"}}), {"ExecLogical.SQLString1=NoSuchCommand()"}},
      {"Quiet", Start({{3, "14"}})},
  })));
  auto& check = as<webui::TUniCheckBox>("Check");
  ASSERT_TRUE(check.handles("click"));
  EXPECT_FALSE(as<webui::TUniCheckBox>("Quiet").handles("click"));
  env.event(check, "click");
  // The entry point names the control in share value 2 before it runs the script.
  EXPECT_EQ(host.logic.state.ShareValue(2), "Check");
}

// Src stands ahead of U so that its text is there when U's address is put together. The macros in
// Pictures are expanded too, and quotes in a file name are escaped for the src attribute.
TEST_F(Factories, FramesAndSlider) {
  host.logic.state.SetShareValue(1, "a.jpg");
  ASSERT_TRUE(build(PageText({
      {"Src", Start({{3, "1"}}), {"Text=http://x/doc"}},
      {"U", Start({{3, "20"}}), {"FrameStyle=0", "URL=@Src/p?id=@ShareValue[1]"}},
      {"H", Start({{3, "20"}}), {"FrameStyle=1"}},
      {"S", Start({{3, "29"}}), {"Pictures=@ShareValue[1],b\"x.jpg,,c.jpg", "TimeLen=x", "Align=alTop"}},
  })));
  EXPECT_EQ(as<webui::TUniURLFrame>("U").url(), "http://x/doc/p?id=a.jpg");
  EXPECT_EQ(as<webui::TUniHTMLFrame>("H").html(), "");
  auto& s = as<webui::TUniHTMLFrame>("S");
  EXPECT_EQ(s.align(), webui::Align::Top);
  const std::string& html = s.html();
  EXPECT_NE(html.find("src=\"a.jpg\""), std::string::npos) << html;
  EXPECT_NE(html.find("src=\"b&quot;x.jpg\""), std::string::npos) << html;
  EXPECT_EQ(html.find("c.jpg"), std::string::npos);  // the list ends at its first empty piece
  EXPECT_NE(html.find("<li class=\"slider-item\">2</li>"), std::string::npos);
  // TimeLen=x is not a number, so the default of 2000 is written into the slider's script.
  EXPECT_NE(html.find("2000"), std::string::npos);
  EXPECT_NE(html.find("650px"), std::string::npos);
  // No placeholder of the slider's template may be left unfilled.
  EXPECT_EQ(html.find("#VYX_"), std::string::npos);
}

TEST_F(Factories, PanelLooks) {
  ASSERT_TRUE(build(PageText({
      {"T", Start({{3, "19"}, {7, "cap"}}),
       {"PanelType=TitlePanel", "Title=Head", "Collapsible=1", "PanelColor=x",
        "PanelStyle=ubsNone", "Alignment=taRight", "Align=alClient"}},
      {"G", Start({{3, "19"}, {7, "grp"}}), {"PanelType=GroupPanel", "ExecLogical.SQLString1=X()"}},
      {"SB", Start({{3, "31"}, {21, "255"}})},
  })));
  auto& t = as<webui::TUniPanel>("T");
  // The caption comes from field 7 of the start record, not from the Title property.
  EXPECT_EQ(t.caption(), "cap");
  // PanelColor=x cannot be read; the fallback is 0xC0C0C0.
  EXPECT_EQ(t.color(), 12632256);
  EXPECT_EQ(t.align(), webui::Align::Client);
  auto& g = as<webui::TUniGroupBox>("G");
  EXPECT_EQ(g.caption(), "grp");
  EXPECT_FALSE(g.handles("click"));  // group boxes take no click
  EXPECT_EQ(as<webui::TUniScrollBox>("SB").color(), 255);
}

// One row of the table test: the code as text and the date it must give, counted from Wednesday 15
// May 2024.
struct InitDateCase {
  const char* code;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InitDateCase; without it a failing case would be printed as raw bytes.
void PrintTo(const InitDateCase& c, std::ostream* os) { *os << "InitDate " << c.code; }

class InitDate : public ::testing::TestWithParam<InitDateCase> {};

// Codes 1 and 2 give the ends of a week that starts on Monday (13 and 19 May), 3 and 4 those of
// the month, 5 and 6 those of the year. A blank, 0 or the unlisted 9 gives the day itself.
TEST_P(InitDate, Table) {
  const util::DateTime wednesday{2024, 5, 15, 13, 30, 0, 0};
  EXPECT_EQ(util::FormatDateTime("yyyy-MM-dd", InitDateOf(GetParam().code, wednesday)),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, InitDate,
                         ::testing::Values(InitDateCase{"", "2024-05-15"},
                                           InitDateCase{"0", "2024-05-15"},
                                           InitDateCase{"1", "2024-05-13"},
                                           InitDateCase{"2", "2024-05-19"},
                                           InitDateCase{"3", "2024-05-01"},
                                           InitDateCase{"4", "2024-05-31"},
                                           InitDateCase{"5", "2024-01-01"},
                                           InitDateCase{"6", "2024-12-31"},
                                           InitDateCase{"9", "2024-05-15"}));

// Text that is no integer throws, whereas an integer outside the table, such as 9, quietly means
// the day itself.
TEST(InitDateErrors, NonIntegerFails) {
  EXPECT_THROW(InitDateOf("x", util::DateTime{2024, 5, 15}), std::runtime_error);
}

TEST(CopyPlacement, RepeatedControlAndItsChildren) {
  pages::StartRecord start;
  start.ZUVLeft = "7";
  start.ZUVTop = "8";
  start.ZUVWidth = "9";
  start.ZUVHeight = "10";
  util::TextList frame{"VYXMCCN_use=2", "VYXMCCN_name=Card", "VYXMCCN_BaseXS=20",
                       "VYXMCCN_BaseYS=40", "VYXMCCN_left=120", "VYXMCCN_top=0",
                       "VYXMCCN_WS=100", "VYXMCCN_HS=80"};
  util::TextList share{"VYXMCCN_number=3"};
  // Card is the repeated control named in the frame list, so position and size come from there: 20
  // + 120 = 140 and 40 + 0 = 40. The 3 in its name is VYXMCCN_number, the 2 is the page.
  const Placement card = DesignedPlacement(start, "Card", "2", frame, share);
  EXPECT_EQ(card.name, "Card_VYXRTC3_2");
  EXPECT_EQ(card.left, 140);
  EXPECT_EQ(card.top, 40);
  EXPECT_EQ(card.width, 100);
  EXPECT_EQ(card.height, 80);
  // Another control of the same copy gets the copy's name suffix but keeps the position and size
  // of its start record.
  const Placement inner = DesignedPlacement(start, "Title", "2", frame, share);
  EXPECT_EQ(inner.name, "Title_VYXRTC3_2");
  EXPECT_EQ(inner.left, 7);
  EXPECT_EQ(inner.width, 9);
  // With an empty frame list the share value alone does not switch copying on, and the plain page
  // suffix is used.
  const Placement plain = DesignedPlacement(start, "Title", "2", {}, share);
  EXPECT_EQ(plain.name, "Title_2");
}

}  // namespace
}  // namespace torvan::controls
