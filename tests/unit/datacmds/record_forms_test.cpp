// Record forms against a real torvan-dataserver: bound controls, the four button actions and the
// grid row click.

#include "data/commands/record_forms.h"

#include <gtest/gtest.h>

#include "logic/entry.h"
#include "unit/datacmds/datacmds_fixture.h"

namespace torvan::datacmds::testing {
namespace {

class RecordForms : public DataCommandsTest {
 protected:
  void SetUp() override {
    // The counter gives each test a table of its own (F1, F2 and so on), because the server keeps
    // the tables of earlier tests and creating the same name twice fails.
    static int n = 0;
    table = "F" + std::to_string(++n);
    DefineTable(table, "Name nvarchar(50) null, Age int null, Photo nvarchar(200) null",
                {"Name--nvarchar(50)", "Age--int", "Photo--image"});
  }

  // The form: two bound edits, a picture bound to the path field, a search key, a result grid
  // and the four buttons.
  bool BuildForm(const std::string& search = "", std::vector<std::string> changeProps = {}) {
    // EKey and EKeyNo are on the form but are not bound fields: one has the field null, the other
    // the system column TORVANBH. A save therefore writes only name, age and photo.
    const std::string t = table;
    std::vector<std::string> change = {"TableName=" + t, "Exec=4", "GetSearchDataName=G"};
    // Extra lines reach only the change button. Without an UpdateCondition it works on the record
    // selected in grid G.
    change.insert(change.end(), changeProps.begin(), changeProps.end());
    return Build({Edit("EName", {"Field=" + t + ".Name"}),
                  Edit("EAge", {"Field=" + t + ".Age"}),
                  Edit("EKey", {"Field=null"}),
                  Edit("EKeyNo", {"Field=" + t + ".TORVANBH"}),
                  Picture("Img", {"Field=" + t + ".Photo"}),
                  Grid("G", {"TableName=" + t, "DataSendToControl=1", "NotSendFieldList=Photo"}),
                  Button("BSave", {"TableName=" + t, "Exec=1"}),
                  Button("BSearch", {"TableName=" + t, "Exec=2", "GetSearchDataName=G",
                                     "SearchExecSQL=" + search}),
                  Button("BDel", {"TableName=" + t, "Exec=3", "GetSearchDataName=G"}),
                  Button("BChange", change)});
  }

  void Click(const std::string& button) {
    // Controls carry their page number in their runtime name, so "BSave" is clicked as "BSave_1".
    logic::MyButtonOnNormalClick(host, button + "_" + std::to_string(kPage));
  }
  void Set(const std::string& edit, const std::string& text) { As<webui::TUniEdit>(edit).setText(text); }
  std::string Text(const std::string& edit) { return As<webui::TUniEdit>(edit).text(); }
  webui::TUniDBGrid& G() { return As<webui::TUniDBGrid>("G"); }
  // Empty when nothing was alerted, so a comparison fails normally instead of calling back() on an
  // empty vector.
  std::string LastAlert() { return host.alerts.empty() ? std::string() : host.alerts.back(); }

  std::string table;
};

// One record goes through all four buttons while a second, Bob, shows that change and delete touch
// only the selected one. The steps depend on each other: the search fills the grid, and the row
// click selects the record that is then changed and deleted.
TEST_F(RecordForms, SaveSearchClickChangeAndDelete) {
  // The condition starts with a stray AND, which the search has to remove before the server sees
  // the query.
  ASSERT_TRUE(BuildForm("SELECT Name,Age FROM " + table + " WHERE AND Name LIKE '%@EKey%'"));
  Set("EName", "O'Neil");
  Set("EAge", "41");
  Click("BSave");
  EXPECT_EQ(LastAlert(), table + " 保存数据成功 !");
  Set("EName", "Bob");
  // An empty number is stored as NULL, which is why Bob's row reads back as "Bob|".
  Set("EAge", "");
  Click("BSave");
  EXPECT_EQ(Query("SELECT Name,Age FROM " + table + " ORDER BY TORVANBH"), "O'Neil|41\r\nBob|");

  // The quote in the key must be doubled inside the LIKE text; otherwise it would end the literal
  // early and the query would fail.
  Set("EKey", "O'N");
  Click("BSearch");
  ASSERT_EQ(G().rows().size(), 1u);
  EXPECT_EQ(G().rows()[0][0], "O'Neil");
  ASSERT_EQ(G().columns().size(), 3u);
  // The query names only Name and Age. The search adds the key as a third column, and the click
  // below puts it in the shared values as the table's TORVANBH.
  EXPECT_EQ(G().columns()[2].field, "TORVANBH");

  // The row click (through the browser event) fills the bound controls again.
  Set("EName", "");
  Set("EAge", "");
  host.env.event(G(), "rowclick", {"row=0"});
  EXPECT_EQ(Text("EName"), "O'Neil");
  EXPECT_EQ(Text("EAge"), "41");
  EXPECT_EQ(host.session.ShareValueData.value(table + ".TORVANBH"), "1");

  Set("EAge", "42");
  Click("BChange");
  EXPECT_EQ(LastAlert(), "修改数据成功！");
  EXPECT_EQ(Query("SELECT Name,Age FROM " + table + " WHERE TORVANBH=1"), "O'Neil|42");

  Click("BDel");
  EXPECT_EQ(LastAlert(), "删除数据成功 !");
  EXPECT_EQ(Query("SELECT Name FROM " + table), "Bob");
}

TEST_F(RecordForms, BlankConditionDropsTheWhereAndEmptyGridRefusesDeleteAndChange) {
  // EKey stays blank, so the condition shrinks to a bare WHERE, which would be a syntax error if
  // it were sent.
  ASSERT_TRUE(BuildForm("SELECT * FROM " + table + " WHERE @EKey"));
  // The record is inserted behind the form's back, so the table has a row while the grid has none.
  // Delete and change must go by the grid and refuse.
  ASSERT_EQ(host.data.Insert_OneRecord(table + "<p>Name,Age<p>'a',1"), "OK");
  Click("BDel");
  EXPECT_EQ(LastAlert(), "您还没有选定要删除的记录 !");
  Click("BChange");
  EXPECT_EQ(LastAlert(), "您还没有选定要修改的记录 !");
  Click("BSearch");
  EXPECT_EQ(G().rows().size(), 1u);
}

TEST_F(RecordForms, UpdateConditionWritesEveryBoundField) {
  // With an UpdateCondition no search or grid selection is needed. EName serves twice, as the
  // condition and as a value to write, so it has to hold the stored name; its quote is doubled to
  // match 'It''s', and the row "other" stays as it was.
  ASSERT_TRUE(BuildForm("", {"UpdateCondition=Name='@EName'"}));
  ASSERT_EQ(host.data.Insert_OneRecord(table + "<p>Name,Age<p>'It''s',1"), "OK");
  ASSERT_EQ(host.data.Insert_OneRecord(table + "<p>Name,Age<p>'other',2"), "OK");
  Set("EName", "It's");
  Set("EAge", "5");
  Click("BChange");
  EXPECT_EQ(LastAlert(), "修改数据成功！");
  EXPECT_EQ(Query("SELECT Name,Age FROM " + table + " ORDER BY TORVANBH"), "It's|5\r\nother|2");
}

TEST_F(RecordForms, BadInputGivesTheMessagesAndWritesNothing) {
  ASSERT_TRUE(BuildForm());
  Set("EName", "x");
  // The form itself rejects the value and names the field, and the count of 0 shows that no part
  // of the record was written.
  Set("EAge", "abc");
  Click("BSave");
  EXPECT_EQ(LastAlert(), table + " 保存数据失败 !字段:Age 的值不是数字: abc");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM " + table), "0");

  // A button naming a grid that does not exist.
  ASSERT_TRUE(Build({Button("B", {"TableName=" + table, "Exec=2", "GetSearchDataName=Nope"})}));
  Click("B");
  EXPECT_EQ(LastAlert(), "没有找到关联的数据网格！");

  // A table the data server does not have: the server's refusal follows the message.
  ASSERT_TRUE(Build({Edit("E3", {"Field=TORVAN_DW_data.DWBH"}),
                     Button("B3", {"TableName=TORVAN_DW_data", "Exec=1"})}));
  Set("E3", "01");
  Click("B3");
  // Only the start of the message is compared, since the rest is the server's own wording; the
  // size check then proves that some reason follows.
  EXPECT_EQ(LastAlert().rfind("TORVAN_DW_data 保存数据失败 !", 0), 0u) << LastAlert();
  EXPECT_GT(LastAlert().size(), std::string("TORVAN_DW_data 保存数据失败 !").size());

  // A data server that is down: the click reports the transport's error, never a success.
  std::string err;
  // The result is not checked, because this connect is meant to leave the host without a working
  // server.
  host.data.ConnectDataBase(err, "127.0.0.1", "1", 0);
  const std::size_t before = host.alerts.size();
  Click("B3");
  // Requires one new alert from this click; otherwise the message of the earlier B3 click could
  // satisfy the checks below.
  ASSERT_EQ(host.alerts.size(), before + 1);
  EXPECT_EQ(LastAlert().find("保存数据成功"), std::string::npos) << LastAlert();
  EXPECT_FALSE(LastAlert().empty());
}

TEST_F(RecordForms, DeleteRemovesTheRecordsPictureFile) {
  ASSERT_TRUE(BuildForm());
  Set("EName", "pic");
  LoadPicture("Img", "picture bytes", ".png");
  Click("BSave");
  ASSERT_EQ(LastAlert(), table + " 保存数据成功 !");
  const std::string path = Query("SELECT Photo FROM " + table);
  ASSERT_EQ(path.rfind("\\TEMP\\", 0), 0u) << path;
  // "\TEMP\" is six characters long, so substr(6) leaves the bare file name, which is joined again
  // with forward slashes to form a path the file system accepts.
  std::string file = dir.str() + "/TEMP/" + path.substr(6);
  // Checked before the delete, so that the file's absence afterwards can be put down to the
  // delete.
  ASSERT_TRUE(std::filesystem::exists(file));
  Click("BSearch");
  ASSERT_EQ(G().rows().size(), 1u);
  // Selecting the row directly is enough for a delete; no row click is needed.
  G().setSelRow(0);
  Click("BDel");
  EXPECT_EQ(LastAlert(), "删除数据成功 !");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(Query("SELECT COUNT(*) FROM " + table), "0");
}

class LargeDataForms : public DataCommandsTest {};

TEST_F(LargeDataForms, PicturesAreStoredAndChangedThroughTheForm) {
  // image1 marks a picture whose bytes are stored in the column, while image marks a column that
  // holds a file path. FLBoth has one of each, which is the mix refused at the end.
  DefineTable("FL", "Name nvarchar(50) null, Pic image null",
              {"Name--nvarchar(50)", "Pic--image1"});
  DefineTable("FLBoth", "Name nvarchar(50) null, Pic image null, Path nvarchar(99) null",
              {"Name--nvarchar(50)", "Pic--image1", "Path--image"});
  ASSERT_TRUE(Build({Edit("EName", {"Field=FL.Name"}), Picture("Img", {"Field=FL.Pic"}),
                     Grid("G", {"TableName=FL"}),
                     Button("BSave", {"TableName=FL", "Exec=1"}),
                     Button("BSearch", {"TableName=FL", "Exec=2", "GetSearchDataName=G"}),
                     Button("BChange", {"TableName=FL", "Exec=4", "GetSearchDataName=G"}),
                     Edit("EB", {"Field=FLBoth.Name"}), Edit("EP", {"Field=FLBoth.Path"}),
                     Button("BBoth", {"TableName=FLBoth", "Exec=1"})}));
  As<webui::TUniEdit>("EName").setText("Ann's");
  // The explicit length carries the zero byte into the string; without it the text would stop
  // after four bytes and the round trip would not test binary data.
  const std::string bytes("\x89PNG\0\x01binary", 12);
  LoadPicture("Img", bytes, ".png");
  logic::MyButtonOnNormalClick(host, "BSave_1");
  // Copied now, because the search click may add an alert of its own.
  const std::string saved = host.alerts.back();
  logic::MyButtonOnNormalClick(host, "BSearch_1");
  auto* ds = GridDataSet(host, *Find("G"));
  ASSERT_NE(ds, nullptr);
  // The picture goes under its table-qualified field name and comes back intact.
  EXPECT_EQ(saved, "FL 保存数据成功 !");
  ASSERT_EQ(ds->recordCount(), 1u);
  EXPECT_EQ(ds->text("Name"), "Ann's");
  EXPECT_EQ(ds->value("Pic").blobBytes(), bytes);
  // The loaded file was in TEMP, so a count of 0 shows that it is removed once its bytes are in
  // the table.
  EXPECT_EQ(TempFileCount(), 0u);

  // Saving changes sends the picture under the bare field name.
  const std::string other = "JFIF other picture";
  LoadPicture("Img", other, ".jpg");
  As<webui::TUniDBGrid>("G").setSelRow(0);
  logic::MyButtonOnNormalClick(host, "BChange_1");
  EXPECT_EQ(host.alerts.back(), "修改数据成功！");
  // Reads the picture into a new dataset straight from the server, so the check does not rest on
  // what the grid still holds.
  data::Dataset back;
  host.data.ClientDataSetGetData(back, "SELECT Pic FROM FL");
  EXPECT_EQ(back.value("Pic").blobBytes(), other);

  // A table with both kinds of large data refuses every new record.
  As<webui::TUniEdit>("EB").setText("x");
  // Only the name is filled in and no picture is bound to FLBoth, so the refusal comes from the
  // table's definition, not from the data entered.
  logic::MyButtonOnNormalClick(host, "BBoth_1");
  EXPECT_EQ(host.alerts.back(), "数据表中同时包含有 2 种类型的大数据字段！系统无法处理，保存终止。");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM FLBoth"), "0");
}

}  // namespace
}  // namespace torvan::datacmds::testing
