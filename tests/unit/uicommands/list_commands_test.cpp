// List boxes, list views, SaveListBox and CreateReport.

#include <filesystem>

#include <gtest/gtest.h>

#include "controls/commands/command_common.h"
#include "controls/commands/js_literal.h"
#include "controls/commands/ui_commands.h"
#include "unit/uicommands/ui_fixture.h"
#include "util/codepage.h"
#include "webui/controls.h"

namespace torvan::controls {
namespace {

using testing::ReadFile;
using testing::UiFixture;
using testing::WriteFile;

// Gives each test a page with a list box, a list view, an edit as the usual target, a report
// control and a follow-up control. LB starts with three name=value items.
class Lists : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: tests change the report control through f.specs[3], its first property
    // being the report type and its last the script.
    f.Build({{"LB", 12, {}},
             {"LV", 24, {}},
             {"E", 1, {}},
             {"Rep",
              9,
              {"ReportType=html", "ReportModulename=r.html",
               "Data=#VYX_T#,@ShareValue[6],0;#VYX_SRrows#,T,0;#VYX_A#,T.a,1",
               "ExecLogical.SQLString1=WriteInfoToControl(E;Title)"}},
             {"Next", 9, {"ExecLogical.SQLString1=WriteInfoToControl(ShareValue[5];next ran)"}}});
    box().setItems({"a=1", "b=2", "c=3"});
  }
  webui::TUniListBox& box() { return f.As<webui::TUniListBox>("LB"); }
  // The same class as the list box, so the commands have to tell the two apart by something other
  // than the C++ type; several tests pass one where the other belongs.
  webui::TUniListBox& view() { return f.As<webui::TUniListBox>("LV"); }
  std::string Edit() { return f.As<webui::TUniEdit>("E").text(); }
  UiFixture f;
};

struct DeleteCase {
  std::string args;
  std::vector<std::string> items;
  std::string info;  // empty: success
};
class DeleteTable : public Lists, public ::testing::WithParamInterface<DeleteCase> {};

// The items are compared after failures too, since a refused deletion must leave the list as it
// was.
TEST_P(DeleteTable, DeletesOneItem) {
  logic::RResult r = f.Run({"DeleteOneListBoxItem(" + GetParam().args + ")"});
  EXPECT_EQ(r.Id, GetParam().info.empty());
  if (!r.Id) {
    EXPECT_EQ(r.Info, GetParam().info);
  }
  EXPECT_EQ(box().items(), GetParam().items);
}

// The last argument says how the item is found: 0 by row number counted from one, 1 by the whole
// item, 2 by the part before the equals sign, 3 by the part after it. A bad row number is an
// error, but a value without a match, an unknown mode and a missing control succeed without
// deleting.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteTable,
    ::testing::Values(DeleteCase{"LB;2;0", {"a=1", "c=3"}, ""},
                      DeleteCase{"LB;0;0", {"a=1", "b=2", "c=3"}, "行号选择错误:0:1"},
                      DeleteCase{"LB;5;0", {"a=1", "b=2", "c=3"}, "行号选择错误:5:1"},
                      DeleteCase{"LB;x;0", {"a=1", "b=2", "c=3"}, "行号选择错误:x:1"},
                      DeleteCase{"LB;c=3;1", {"a=1", "b=2"}, ""},
                      DeleteCase{"LB;b;2", {"a=1", "c=3"}, ""},
                      DeleteCase{"LB;1;3", {"b=2", "c=3"}, ""},
                      DeleteCase{"LB;zz;3", {"a=1", "b=2", "c=3"}, ""},
                      DeleteCase{"LB;1;9", {"a=1", "b=2", "c=3"}, ""},
                      DeleteCase{"Missing;1;0", {"a=1", "b=2", "c=3"}, ""}));

// Unlike a missing control, one of the wrong class fails, and the message names the function with
// its arguments.
TEST_F(Lists, DeleteOnAControlThatIsNoListBoxIsAnError) {
  logic::RResult r = f.Run({"DeleteOneListBoxItem(E;1;0)"});
  EXPECT_FALSE(r.Id);
  EXPECT_NE(r.Info.find(" Function : DeleteOneListBoxItem(E;1;0)"), std::string::npos) << r.Info;
}

// Mode 1 finds an item by its name and gives the value, mode 2 finds it by value and gives the
// name, and mode 0 gives the whole item at a row counted from one.
TEST_F(Lists, ReadOneListBoxItemModes) {
  box().setItems({"k=v", "x=y"});
  ASSERT_TRUE(f.Run({"ReadOneListBoxItem(LB;1;k;E)"}).Id);
  EXPECT_EQ(Edit(), "v");
  ASSERT_TRUE(f.Run({"ReadOneListBoxItem(LB;2;y;E)"}).Id);
  EXPECT_EQ(Edit(), "x");
  ASSERT_TRUE(f.Run({"ReadOneListBoxItem(LB;0;2;ShareValue[1])"}).Id);
  EXPECT_EQ(f.host.session.ShareValue(1), "x=y");
  ASSERT_TRUE(f.Run({"ReadOneListBoxItem(LB;1;none;E)"}).Id);  // no match: nothing written
  EXPECT_EQ(Edit(), "x");
  EXPECT_EQ(f.Run({"ReadOneListBoxItem(LB;0;3;E)"}).Info, "行号选择错误:3:1");
  EXPECT_EQ(f.Run({"ReadOneListBoxItem(LB;1;k;Nope)"}).Info, "没有找到数据存放控件Nope:1");
  // A list view is refused as a source, with the same message as a control that does not exist.
  EXPECT_EQ(f.Run({"ReadOneListBoxItem(LV;1;k;E)"}).Info, "源数据存放控件不是列表框:LV:1");
  EXPECT_EQ(f.Run({"ReadOneListBoxItem(Gone;1;k;E)"}).Info, "源数据存放控件不是列表框:Gone:1");
}

TEST_F(Lists, ReadListBoxCount) {
  // The second line names a missing source. It neither fails nor writes, so the edit keeps the 3
  // of the first line.
  ASSERT_TRUE(f.Run({"ReadListBoxCount(LB;E)", "ReadListBoxCount(Gone;E)"}).Id);
  EXPECT_EQ(Edit(), "3");
  EXPECT_EQ(f.Run({"ReadListBoxCount(LB;Nope)"}).Info, "没有找到数据存放控件Nope:1");
}

TEST_F(Lists, SaveListBoxWritesCrLfLinesInTheAnsiCodePage) {
  box().setItems({"中文", "b"});
  std::filesystem::create_directories(f.dir / "out");
  logic::RResult r = f.Run({"SaveListBox(LB;out;list;Saved)"});
  ASSERT_TRUE(r.Id) << r.Info;
  // The last item gets its line end as well, and .txt is appended to the given name.
  EXPECT_EQ(ReadFile(f.dir / "out" / "list.txt"), util::ToAnsi("中文\r\nb\r\n"));
  EXPECT_EQ(f.host.alerts, (std::vector<std::string>{"Saved"}));
  EXPECT_EQ(f.Run({"SaveListBox(LV;out;x;)"}).Info, "没有找到控件 : LV:1");
  // The folder would lead two levels up. The command must fail, and no file may turn up there.
  logic::RResult escape = f.Run({"SaveListBox(LB;..\\..;evil;)"});
  EXPECT_FALSE(escape.Id);
  EXPECT_FALSE(std::filesystem::exists(f.dir.parent_path().parent_path() / "evil.txt"));
}

// A full disk takes the bytes into the stream's buffer and refuses them when it is closed: the
// write must fail then, never report the file saved. /dev/full refuses every write that way.
TEST(WriteFileBytes, AFullDiskIsAnErrorNamingTheReason) {
  try {
    detail::WriteFileBytes("/dev/full", "a short file");
    ADD_FAILURE() << "the write was reported as done";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
  }
}

// --- InsertToListView ---------------------------------------------------------------------------

class ListView : public Lists {
 protected:
  void SetUp() override {
    Lists::SetUp();
    // The templates lie in two folders, and the commands name them by file name alone, so the
    // tests cover both places. In grid.html the part between the StartCol and EndCol marks is
    // repeated for each column.
    WriteFile(f.dir / "files" / "AllUserPath" / "grid.html",
              "<tr><#StartCol#>\r\n<td id=\"UniListBoxID_INDEX\">NAME|PRICE</td><#EndCol#></tr>");
    WriteFile(f.dir / "UIPicture" / "one.html", "<li>[INDEX] NAME</li>");
  }
  // The HTML of each append snippet, unescaped.
  std::vector<std::string> Appends() {
    std::vector<std::string> out;
    // Each snippet must address the list view by its script id and append to the list inside it;
    // the text after this head is what the tests compare.
    const std::string head = "$(\"#" + view().jsId() + "\").find(\"ul\").append('";
    for (const auto& js : f.host.javaScript) {
      EXPECT_TRUE(js.starts_with(head)) << js;
      std::string body = js.substr(head.size());
      // Cuts at the last closing quote and bracket, so the same characters inside the data do not
      // shorten the result. The text keeps the escapes of the script literal, which is why the
      // expected values contain backslashes before quotes.
      body = body.substr(0, body.rfind("')"));
      out.push_back(body);
    }
    return out;
  }
};

// Line breaks separate records and <p> separates fields. With two columns apple and pear share the
// first row, while fig gets a second one whose free cell stays an empty td. INDEX becomes record
// number and column, so pear is 1_1 and fig 2_0.
TEST_F(ListView, TwoColumnsThreeRowsFromLines) {
  f.host.session.ShareValueData.setValue("rows", "apple<p>1\r\npear<p>2\r\nfig<p>3");
  ASSERT_TRUE(f.Run({"InsertToListView(LV;0;@ShareList(rows);grid.html;NAME,PRICE;2;1)"}).Id);
  const std::string id = view().jsId();
  EXPECT_EQ(Appends(), (std::vector<std::string>{
                           "<tr><td id=\\\"" + id + "_0_0\\\">apple|1</td><td id=\\\"" + id +
                               "_1_1\\\">pear|2</td></tr>",
                           "<tr><td id=\\\"" + id + "_2_0\\\">fig|3</td><td></td></tr>"}));
  // The hint keeps the next free number. Two rows of two cells make 4, the empty cell included;
  // one more row for kiwi starts at 4 and brings it to 6.
  EXPECT_EQ(view().hint(), "4");
  // The next insertion numbers on from the hint.
  f.host.javaScript.clear();
  ASSERT_TRUE(f.Run({"InsertToListView(LV;0;kiwi<p>4;grid.html;NAME,PRICE;2;1)"}).Id);
  ASSERT_EQ(Appends().size(), 1u);
  EXPECT_NE(Appends()[0].find(id + "_4_0"), std::string::npos);
  EXPECT_EQ(view().hint(), "6");
}

// The value contains the very characters that would end the literal and start a new statement.
TEST_F(ListView, DataWithQuotesAndLineBreaksStaysInsideTheLiteral) {
  f.host.session.ShareValueData.setValue("rows", "it's \\ \"q\"');alert(1);//<p>x");
  ASSERT_TRUE(f.Run({"InsertToListView(LV;0;@ShareList(rows);one.html;NAME;1;1)"}).Id);
  ASSERT_EQ(f.host.javaScript.size(), 1u);
  const std::string& js = f.host.javaScript[0];
  // The quotes are HTML text now (escaped for the page); the backslash is escaped for the literal.
  EXPECT_NE(js.find("<li>[0_0] it&#39;s \\\\ &quot;q&quot;&#39;);alert(1);//</li>"),
            std::string::npos)
      << js;
  // Outside the literal there is nothing but the call around it.
  EXPECT_TRUE(js.ends_with("</li>')"));
}

TEST_F(ListView, ValuesAreEscapedForTheirPlaceInTheTemplate) {
  WriteFile(f.dir / "UIPicture" / "pick.html",
            "<li title='@E' onclick=\"pick('NAME')\"><a href=\"LINK\">NAME</a></li>");
  // The template refers to this edit as @E, so text from a control passes through the same
  // escaping as the row data.
  f.As<webui::TUniEdit>("E").setText("'><img src=x onerror=alert(1)>");
  f.host.session.ShareValueData.setValue("rows", "');alert(1);//<p>javascript:alert(1)");
  ASSERT_TRUE(f.Run({"InsertToListView(LV;0;@ShareList(rows);pick.html;NAME,LINK;1;1)"}).Id);
  // One value takes three forms. In the title and as text its quotes become HTML entities, inside
  // the script string of onclick a quote becomes \x27, and a javascript: address in href is
  // replaced by #. The expected HTML goes through JsLiteral because the whole item is escaped once
  // more for the append call.
  EXPECT_EQ(Appends(), std::vector<std::string>{JsLiteral(
                           "<li title='&#39;&gt;&lt;img src=x onerror=alert(1)&gt;' "
                           "onclick=\"pick('\\x27);alert(1);//')\"><a href=\"#\">"
                           "&#39;);alert(1);//</a></li>")});
}

// Placeholders can come from outside the row. The MT entry looks up a price by the row's code: a
// finds 10, while b has no record and gets the last part, none. The SL entries give the share list
// value, or the text behind it when that is empty, as for X. CODE is not in the template, so it
// serves the lookup without being shown.
TEST_F(ListView, PlaceholdersFromMemoryTableAndShareList) {
  ASSERT_TRUE(f.host.tables.CreateMemoryTable("Prices", "code,price", "code"));
  f.host.tables.InsertMemoryTable("Prices", "code,price", "a,10");
  f.host.session.ShareValueData.setValue("cur", "EUR");
  WriteFile(f.dir / "UIPicture" / "mt.html", "<li>NAME P C X</li>");
  f.host.session.ShareValueData.setValue("rows", "a<p>n1\r\nb<p>n2");
  logic::RResult r =
      f.Run({"InsertToListView(LV;0;@ShareList(rows);mt.html;"
             "CODE,NAME,MT:P:Prices:price:1:1:none,SL:C:@ShareList(cur):?,"
             "SL:X:@ShareList(nothing):dflt;1;1)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_EQ(Appends(),
            (std::vector<std::string>{"<li>n1 10 EUR dflt</li>", "<li>n2 none EUR dflt</li>"}));
}

// The last argument is the number of blocks, and the other arguments hold one part per block,
// separated by <p>. Kind 99 sends its block once without data, kind 3 reads the rows from a memory
// table. The numbered li_1 and li_2 tags come out as plain li.
TEST_F(ListView, BlocksKind99AndRowsFromTheMemoryTable) {
  ASSERT_TRUE(f.host.tables.CreateMemoryTable("T", "n", "n"));
  f.host.tables.InsertMemoryTable("T", "n", "r1");
  f.host.tables.InsertMemoryTable("T", "n", "r2");
  WriteFile(f.dir / "UIPicture" / "b.html", "<li_1>head</li_1><li_2>N:INDEX</li_2>");
  ASSERT_TRUE(f.Run({"InsertToListView(LV;99<p>3;<p>T<c>n<c>;b.html;<p>N;1<p>1;2)"}).Id);
  EXPECT_EQ(Appends(),
            (std::vector<std::string>{"<li>head</li>", "<li>r1:0_0</li>", "<li>r2:1_0</li>"}));
  EXPECT_TRUE(f.host.javaScript[0].ends_with("');"));
  // The head counts as well, so one item plus two rows make 3, although the numbering of the rows
  // began at 0_0.
  EXPECT_EQ(view().hint(), "3");
}

// With IfLogin set the snippets are collected in the session instead of being sent one by one.
TEST_F(ListView, BatchedWhileIfLoginIsSet) {
  f.host.session.IfLogin = true;
  logic::RResult r = f.Run({"InsertToListView(LV;0;a<p>1;one.html;NAME;1;1)"});
  ASSERT_TRUE(r.Id) << r.Info;
  // Only the request that fetches the batch at the end of the run.
  EXPECT_EQ(f.host.javaScript, std::vector<std::string>{
                                   "ajaxRequest(MainForm.window,'MyWebShowListBoxView',[],true);"});
  // The item itself waits here until the browser asks for it.
  ASSERT_EQ(f.host.session.IfLoginJSList.count(), 1u);
  EXPECT_NE(f.host.session.IfLoginJSList[0].find("<li>[0_0] a</li>"), std::string::npos);
}

// A list box is no valid target, and a path that climbs out of the template folder gets the same
// message as a file that is not there. Two columns need the StartCol mark, which one.html lacks.
TEST_F(ListView, Failures) {
  EXPECT_EQ(f.Run({"InsertToListView(LB;0;a;one.html;NAME;1;1)"}).Info, "数据容器错误!:1");
  EXPECT_EQ(f.Run({"InsertToListView(LV;0;a;none.html;NAME;1;1)"}).Info,
            "没有找到 HTML 模板文件:" + f.dir.string() + "/UIPicture/none.html:1");
  EXPECT_EQ(f.Run({"InsertToListView(LV;0;a;../../etc/passwd;NAME;1;1)"}).Info,
            "没有找到 HTML 模板文件:" + f.dir.string() + "/UIPicture/../../etc/passwd:1");
  EXPECT_EQ(f.Run({"InsertToListView(LV;0;a<p>1;one.html;NAME;2;1)"}).Info,
            "没有找到 HTML 模板中的标记 StartCol文件!:1");
  // Rows without any data send nothing and leave the number.
  ASSERT_TRUE(f.Run({"InsertToListView(LV;7;x;one.html;NAME;1;1)"}).Id);
  // Still the starting value, so none of the failed calls above moved the numbering either.
  EXPECT_EQ(view().hint(), "0");
}

// --- CreateReport -------------------------------------------------------------------------------

TEST_F(Lists, CreateReportBuildsSavesAndSendsTheFile) {
  ASSERT_TRUE(f.host.tables.CreateMemoryTable("T", "a", "a"));
  // The report entry for the title reads share value 6, so it has to be set before the command
  // runs.
  f.host.session.SetShareValue(6, "Title");
  f.host.tables.InsertMemoryTable("T", "a", "1");
  f.host.tables.InsertMemoryTable("T", "a", "2");
  WriteFile(f.dir / "Report" / "r.html", "<h1>#VYX_T#</h1>#VYX_SRrows#<p>#VYX_A#</p>#VYX_ERrows#");
  // Discards the operations of building the page, so that the file name found below can only come
  // from the report.
  f.host.env.takeOps();
  logic::RResult r = f.Run({"CreateReport(Rep;out;0;Next)"});
  ASSERT_TRUE(r.Id) << r.Info;
  // Each piece the template is cut into is written as a line of its own with CRLF, and the section
  // appears once per record.
  EXPECT_EQ(ReadFile(f.dir / "Report" / "out.html"),
            "<h1>\r\nTitle\r\n</h1>\r\n<p>\r\n1\r\n</p>\r\n<p>\r\n2\r\n</p>\r\n");
  EXPECT_EQ(f.host.session.ShareValue(5), "next ran");
  const std::string ops = f.host.env.takeOps().dump();
  EXPECT_NE(ops.find("out.html"), std::string::npos) << ops;
}

TEST_F(Lists, CreateReportWithoutTemplateAndAFailingScript) {
  f.Run({"WriteInfoToControl(E;x)"});
  ASSERT_TRUE(f.Run({"CreateReport(Rep;missing;1;)"}).Id);
  // A missing template does not fail the command. The report file is still written and holds the
  // message in place of the report.
  EXPECT_EQ(ReadFile(f.dir / "Report" / "missing.html"), "Not Find File : r.html\r\n");
  // Replaces the report control's own script by one that fails on an unknown target.
  f.specs[3].properties.back() = "ExecLogical.SQLString1=WriteInfoToControl(Nope;1)";
  logic::RResult r = f.Run({"CreateReport(Rep;out;0;Next)"});
  EXPECT_FALSE(r.Id);
  // The error of the inner script becomes that of the command and gains a second :1 on the way.
  EXPECT_EQ(r.Info, "没有找到数据存放控件Nope:1:1");
  // The follow-up control must not run after a failed script.
  EXPECT_EQ(f.host.session.ShareValue(5), "");
}

// An unknown type such as HTML in capitals writes no file, yet the command succeeds and the
// follow-up control still runs.
TEST_F(Lists, CreateReportTypeIsCaseSensitive) {
  WriteFile(f.dir / "Report" / "r.html", "<h1>x</h1>");
  f.specs[3].properties.front() = "ReportType=HTML";
  logic::RResult r = f.Run({"CreateReport(Rep;upper;1;Next)"});
  ASSERT_TRUE(r.Id) << r.Info;
  EXPECT_FALSE(std::filesystem::exists(f.dir / "Report" / "upper.html"));
  EXPECT_EQ(f.host.session.ShareValue(5), "next ran");
}

}  // namespace
}  // namespace torvan::controls

namespace torvan::controls {
namespace {

// The first box publishes the selected item through the share list and runs its script; the second
// splits the item and spreads the parts over other controls before its script runs.
TEST(ListBoxHandlers, PublishOrDistributeTheSelectedItemThenRunTheScript) {
  UiFixture f;
  f.Build(
      {{"Pick",
        12,
        {"ExecLogical.SQLString1=WriteInfoToControl(E;@ShareList(VYX_LBCI):@ShareList(VYX_LBCS))"}},
       {"Cols",
        12,
        {"Compenontname=E,F", "Col=2,1", "Ch=|",
         "ExecLogical.SQLString1=WriteInfoToControl(ShareValue[9];ran)"}},
       {"E", 1, {}},
       {"F", 1, {}}});
  auto& pick = f.As<webui::TUniListBox>("Pick");
  pick.setItems({"a", "b"});
  MyListBoxExecLogical(f.host, pick);  // no selection: nothing happens
  EXPECT_EQ(f.As<webui::TUniEdit>("E").text(), "");
  pick.setItemIndex(1);
  MyListBoxExecLogical(f.host, pick);
  // The selected index 1 counts from zero, while the published number counts from one, hence 2.
  EXPECT_EQ(f.As<webui::TUniEdit>("E").text(), "2:b");

  auto& cols = f.As<webui::TUniListBox>("Cols");
  cols.setItems({"x|y"});
  cols.setItemIndex(0);
  MyListBoxColDataToCompenont(f.host, cols);
  // Names and columns pair up by position: E takes column 2 and F column 1, so x|y split at the
  // bar arrives swapped.
  EXPECT_EQ(f.As<webui::TUniEdit>("E").text(), "y");
  EXPECT_EQ(f.As<webui::TUniEdit>("F").text(), "x");
  EXPECT_EQ(f.host.session.ShareValue(9), "ran");
}

}  // namespace
}  // namespace torvan::controls

namespace torvan::controls {
namespace {

// Kind 1 takes the data argument as a query. Without a server it must end as a failed result
// naming the function, not as an exception out of the run, and the numbering stays at 0.
TEST_F(ListView, QueriesWithoutADataServerFailThroughTheErrorCapture) {
  logic::RResult r = f.Run({"InsertToListView(LV;1;select 1;one.html;NAME;1;1)"});
  EXPECT_FALSE(r.Id);
  EXPECT_NE(r.Info.find(" Function : InsertToListView("), std::string::npos) << r.Info;
  EXPECT_EQ(view().hint(), "0");
}

}  // namespace
}  // namespace torvan::controls
