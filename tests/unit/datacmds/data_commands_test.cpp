// The data commands run by scripts against a real torvan-dataserver.

#include "data/commands/data_commands.h"

#include <gtest/gtest.h>

#include "unit/datacmds/datacmds_fixture.h"

namespace torvan::datacmds::testing {
namespace {

// Gives each test a table of its own with three known rows, whose JE values 10, 20 and 30 are what
// the conditions in the scripts select by.
class DataCommands : public DataCommandsTest {
 protected:
  void SetUp() override {
    // The static counter outlives the fixture objects, so the tests of one process get P1, P2 and
    // so on, and none counts rows that another one wrote.
    static int n = 0;
    table = "P" + std::to_string(++n);
    DefineTable(table, "BH nvarchar(20) null, MC nvarchar(50) null, JE int null",
                {"BH--nvarchar(20)", "MC--nvarchar(50)", "JE--int"});
    // The doubled quote is SQL's escape, so the third row stores O'Brien. That name makes the
    // tests below notice a value whose quotes are not handled on its way in or out.
    for (const char* v : {"'1','one',10", "'2','two',20", "'3','O''Brien',30"}) {
      ASSERT_EQ(host.data.Insert_OneRecord(table + "<p>BH,MC,JE<p>" + v), "OK");
    }
  }
  std::string table;
};

TEST_F(DataCommands, ListBoxAppendsAndComboBoxReplaces) {
  ASSERT_TRUE(Build({ListBox("L"), Combo("C")}));
  // JE>10 selects rows 2 and 3, and the last argument joins their fields with a bar. Running the
  // line twice in one script shows the difference between containers: the list box ends with four
  // entries, the combo box below with one set of three.
  const std::string line = "GetDBTextDataToContainer(L;" + table + ";BH,MC;JE>10;|)";
  ASSERT_TRUE(RunScript({line, line}).Id);
  EXPECT_EQ(As<webui::TUniListBox>("L").items(),
            (std::vector<std::string>{"2|two", "3|O'Brien", "2|two", "3|O'Brien"}));
  const std::string combo = "GetDBTextDataToContainer(C;" + table + ";MC;;)";
  ASSERT_TRUE(RunScript({combo, combo}).Id);
  EXPECT_EQ(As<webui::TUniComboBox>("C").items(), (std::vector<std::string>{"one", "two", "O'Brien"}));
}

TEST_F(DataCommands, GridIsLoadedAndBadContainersFail) {
  ASSERT_TRUE(Build({Grid("G"), Edit("E"), {"Bare", Start({{3, "11"}}), {}}}));
  // JE<30 leaves rows 1 and 2, so index 1 of the grid is the record with BH 2.
  ASSERT_TRUE(RunScript({"GetDBTextDataToContainer(G;" + table + ";BH,MC;JE<30)"}).Id);
  const auto& grid = As<webui::TUniDBGrid>("G");
  ASSERT_EQ(grid.rows().size(), 2u);
  EXPECT_EQ(grid.rows()[1], (std::vector<std::string>{"2", "two"}));

  auto r = RunScript({"GetDBTextDataToContainer(Bare;" + table + ";BH;)"});
  // Messages are compared whole. The number after the last colon is the script line that failed,
  // here the only one.
  EXPECT_EQ(r.Info, "Bare 没有设置显示数据源:1");
  r = RunScript({"GetDBTextDataToContainer(E;" + table + ";BH;)"});
  EXPECT_EQ(r.Info, "文本数据存放容器错误！操作终止 tag=1.:1");
  r = RunScript({"GetDBTextDataToContainer(Nobody;" + table + ";BH;)"});
  EXPECT_EQ(r.Info, "数据存放容器错误！操作终止Nobody:1");
}

TEST_F(DataCommands, ValuesWithQuotesReachSqlIntactAndExistenceIsTested) {
  ASSERT_TRUE(Build({Edit("E"), Edit("A"), Edit("B")}));
  As<webui::TUniEdit>("E").setText("O'Brien");
  // @E is replaced by the text of control E. The command succeeds whether or not a record exists;
  // the answer is left in shared value 20 as "1" or "0".
  ASSERT_TRUE(RunScript({"SelectDbDataIfExists(" + table + ";BH;MC='@E')"}).Id);
  EXPECT_EQ(host.session.ShareValue(20), "1");
  ASSERT_TRUE(RunScript({"GetDBOneDataToCompenont(A,B;" + table + ";BH,JE;MC='@E')"}).Id);
  EXPECT_EQ(As<webui::TUniEdit>("A").text(), "3");
  EXPECT_EQ(As<webui::TUniEdit>("B").text(), "30");

  // No record: several targets stay, one target is emptied.
  As<webui::TUniEdit>("E").setText("nobody' or '1'='1");
  ASSERT_TRUE(RunScript({"SelectDbDataIfExists(" + table + ";BH;MC='@E')"}).Id);
  EXPECT_EQ(host.session.ShareValue(20), "0");
  ASSERT_TRUE(RunScript({"GetDBOneDataToCompenont(A,B;" + table + ";BH,JE;MC='@E')"}).Id);
  // A still holds the 3 from the earlier hit, which proves that the miss wrote nothing.
  EXPECT_EQ(As<webui::TUniEdit>("A").text(), "3");
  ASSERT_TRUE(RunScript({"GetDBOneDataToCompenont(A;" + table + ";BH;MC='@E')"}).Id);
  EXPECT_EQ(As<webui::TUniEdit>("A").text(), "");
  EXPECT_EQ(RunScript({"GetDBOneDataToCompenont(X,Y;" + table + ";BH,JE;BH='1')"}).Info,
            "没有找到数据存放控件 X:1");
}

TEST_F(DataCommands, ExecSqlNoReturnStoresQuotesAndFailsWithTheServerText) {
  ASSERT_TRUE(Build({Edit("E")}));
  As<webui::TUniEdit>("E").setText("It's");
  ASSERT_TRUE(RunScript({"ExecSqlNoReturn(UPDATE " + table + " SET MC='@E' WHERE BH='1')"}).Id);
  EXPECT_EQ(Query("SELECT MC FROM " + table + " WHERE BH='1'"), "It's");
  const auto r = RunScript({"ExecSqlNoReturn(UPDATE NoSuchTable SET MC='x')"});
  // The script must fail and pass on the server's own text, so only the table name is looked for
  // and not the full wording.
  EXPECT_FALSE(r.Id);
  EXPECT_NE(r.Info.find("NoSuchTable"), std::string::npos) << r.Info;
}

TEST_F(DataCommands, CodeTemplateJoinsItemsAndPadsTheNumber) {
  ASSERT_TRUE(Build({Edit("E"), Edit("P")}));
  As<webui::TUniEdit>("P").setText("NO-");
  // Items are separated by ^. S@P gives the text of P, and Q4 pads the query's number to four
  // digits: 30/10+4 is 7, so the code is NO-0007.
  ASSERT_TRUE(RunScript({"GetAutoCode(E;S@P^Q4|SELECT MAX(JE)/10+4 FROM " + table + ")"}).Id);
  EXPECT_EQ(As<webui::TUniEdit>("E").text(), "NO-0007");
  // A number longer than the width is kept whole: 12345 is not cut to four digits.
  ASSERT_TRUE(RunScript({"GetAutoCode(E;Q4|SELECT 12345^SX)"}).Id);
  EXPECT_EQ(As<webui::TUniEdit>("E").text(), "12345X");
  // An empty item ends the template, so SB is not reached and the result is A, not AB.
  ASSERT_TRUE(RunScript({"GetAutoCode(E;SA^^SB)"}).Id);
  EXPECT_EQ(As<webui::TUniEdit>("E").text(), "A");
  ASSERT_TRUE(RunScript({"GetAutoCode(E;Dyyyy)"}).Id);
  // The year changes with the clock, so only its four characters are checked.
  EXPECT_EQ(As<webui::TUniEdit>("E").text().size(), 4u);
  EXPECT_EQ(RunScript({"GetAutoCode(Nobody;SA)"}).Info, "没有找到数据存放控件 Nobody:1");
}

TEST_F(DataCommands, CodeTemplateValuesCannotAddItems) {
  ASSERT_TRUE(Build({Edit("E"), Edit("P")}));
  // The value looks like template syntax. The template has to be split at ^ before the value of P
  // is put in; otherwise the query item inside it would run and its 9 would show up in the code.
  As<webui::TUniEdit>("P").setText("A^Q1|SELECT 9");
  ASSERT_TRUE(RunScript({"GetAutoCode(E;S@P^SB)"}).Id);
  EXPECT_EQ(As<webui::TUniEdit>("E").text(), "A^Q1|SELECT 9B");
}

TEST_F(DataCommands, AddCompenontValueJoins) {
  ASSERT_TRUE(Build({Edit("A"), Edit("B"), Edit("T")}));
  As<webui::TUniEdit>("A").setText("x");
  As<webui::TUniEdit>("B").setText("y");
  ASSERT_TRUE(RunScript({"AddCompenontValue(A,B;T;-)"}).Id);
  EXPECT_EQ(As<webui::TUniEdit>("T").text(), "x-y");
  // A doubled @ stands for the character itself as the joiner, whereas a single @, tested next,
  // writes the list of control names to the target instead of their values.
  ASSERT_TRUE(RunScript({"AddCompenontValue(A,B;T;@@)"}).Id);
  EXPECT_EQ(As<webui::TUniEdit>("T").text(), "x@y");
  ASSERT_TRUE(RunScript({"AddCompenontValue(A,B;T;@)"}).Id);
  EXPECT_EQ(As<webui::TUniEdit>("T").text(), "A,B");
  // The text is matched exactly: here no blank precedes the control name, unlike the similar
  // message of GetAutoCode.
  EXPECT_EQ(RunScript({"AddCompenontValue(A;Nobody;-)"}).Info, "没有找到数据存放控件Nobody:1");
}

TEST_F(DataCommands, MoveBetweenDatabaseTables) {
  Ddl("CREATE TABLE " + table + "_copy(BH nvarchar(20) null, MC nvarchar(50) null)");
  // Source and target fields are paired by position. JE>=20 keeps rows 2 and 3 although JE itself
  // is not copied.
  ASSERT_TRUE(RunScript({"MoveSelectDataToNewTable(" + table + ";BH,MC;JE>=20;" + table +
                         "_copy;BH,MC)"})
                  .Id);
  EXPECT_EQ(Query("SELECT BH,MC FROM " + table + "_copy ORDER BY BH"), "2|two\r\n3|O'Brien");
  const auto r = RunScript({"MoveSelectDataToNewTable(" + table + ";BH;;NoSuch;BH)"});
  EXPECT_FALSE(r.Id);
  // The error carries the statement that was sent. With an empty condition it has no WHERE part,
  // so the semicolon follows the table name directly.
  EXPECT_NE(r.Info.find(" INSERT INTO NoSuch (BH) SELECT BH FROM " + table + ";"), std::string::npos)
      << r.Info;
}

TEST_F(DataCommands, MoveThroughAMemoryTable) {
  ASSERT_TRUE(host.tables.CreateMemoryTable("M", "A,B,N", "A"));
  // The prefix Memory_Table. marks the target as an in-memory table; the same command otherwise
  // works on database tables. JE>10 brings in rows 2 and 3.
  ASSERT_TRUE(RunScript({"MoveSelectDataToNewTable(" + table + ";BH,MC,JE;JE>10;Memory_Table.M;A,B,N)"}).Id);
  // ReturnMemoryTable ends each row with a line break, the last one included, while Query puts
  // breaks only between rows.
  EXPECT_EQ(host.tables.ReturnMemoryTable("M", "*", ","), "2,two,20\r\n3,O'Brien,30\r\n");

  // The copy took the query's fields (as many as the memory table had).
  DefineTable(table + "_m", "BH nvarchar(20) null, MC nvarchar(50) null, JE int null",
              {"BH--nvarchar(20)", "MC--nvarchar(50)", "JE--int"});
  // The source is now the memory table, so BH='3' is applied there as a filter and just one of its
  // two rows reaches the database.
  const auto copied = RunScript({"MoveSelectDataToNewTable(Memory_Table.M;BH,MC,JE;BH='3';" +
                                 table + "_m;BH,MC,JE)"});
  ASSERT_TRUE(copied.Id) << copied.Info;
  EXPECT_EQ(Query("SELECT BH,MC,JE FROM " + table + "_m"), "3|O'Brien|30");
  // The filter of the condition is cleared afterwards.
  EXPECT_EQ(host.tables.ReturnMemoryTable("M", "BH", ","), "2\r\n3\r\n");

  const auto r = RunScript({"MoveSelectDataToNewTable(Memory_Table.M;BH,MC,JE;;NoSuchTable;BH,MC,JE)"});
  EXPECT_FALSE(r.Id);
  EXPECT_NE(r.Info.find("NoSuchTable"), std::string::npos) << r.Info;
}

TEST_F(DataCommands, DictionaryPickerIsFilledAndAChoiceWritesTheFields) {
  ASSERT_TRUE(Build({Edit("A"), Edit("B"), Edit("Anchor")}));
  // By position: table, listed fields, returned fields, condition, then the target controls A,B,
  // the page count 1, the size 250,300 and the control name Next. Empty positions still need their
  // semicolons.
  ASSERT_TRUE(RunScript({"GetDataToDictionary(" + table +
                         ";BH,MC,JE;JE,BH;JE>10;;A,B;1;250,300;;;Next)"})
                  .Id);
  // A reference, so it shows the request of the latest call; the checks on it must come before the
  // next GetDataToDictionary.
  const DictionaryRequest& r = host.lastDictionary;
  EXPECT_EQ(r.rows, (std::vector<std::string>{"2--two--20", "3--O'Brien--30"}));
  // Positions count from 1 in the listed fields: JE is third and BH first in BH,MC,JE, hence 3,1.
  EXPECT_EQ(r.ReturnNumList, "3,1");
  EXPECT_EQ(r.ControlNameList, "A,B");
  EXPECT_EQ(r.placement, DictionaryRequest::Placement::Centred);
  EXPECT_EQ(r.width, 250);
  EXPECT_EQ(r.height, 300);
  EXPECT_EQ(host.session.ShareValueData.value("System_RunTime_Use_ControlName"), "Next");
  EXPECT_EQ(host.session.ShareValueData.value("System_RunTime_Use_PageCount"), "1");
  auto& form = host.dialogs->Dictionary();
  EXPECT_EQ(form.window().width(), 250);
  // Item indexes count from 0, so this is the row 3--O'Brien--30. Its third part goes to A and its
  // first to B, following the order 3,1.
  form.list().setItemIndex(1);
  form.ChooseSelected();
  EXPECT_EQ(As<webui::TUniEdit>("A").text(), "30");
  EXPECT_EQ(As<webui::TUniEdit>("B").text(), "3");

  // Placement at an anchor control with the default offset.
  ASSERT_TRUE(RunScript({"GetDataToDictionary(" + table + ";BH;BH;;;A;2;;Anchor;;)"}).Id);
  EXPECT_EQ(host.lastDictionary.placement, DictionaryRequest::Placement::AtAnchor);
  EXPECT_EQ(host.lastDictionary.top, Find("Anchor")->top() + 1);
  EXPECT_EQ(host.lastDictionary.left, Find("Anchor")->left() - 2);
  // This call names no follow-up control, so the Next stored by the first call must be gone;
  // otherwise a later choice could still refer to it.
  EXPECT_EQ(host.session.ShareValueData.indexOfName("System_RunTime_Use_ControlName"), -1);

  // The field list from the table definition; a returned field that is not listed is an alert.
  ASSERT_TRUE(RunScript({"GetDataToDictionary(" + table + ";;MC;;;A;0)"}).Id);
  // With the field list left empty the columns come from the definition, BH,MC,JE, which makes MC
  // number 2.
  EXPECT_EQ(host.lastDictionary.ReturnNumList, "2");
  EXPECT_EQ(host.lastDictionary.rows.front(), "1--one--10");
  // The two calls below succeed as scripts but only raise an alert. Comparing this count
  // afterwards proves that no picker was opened for them.
  const int shown = host.dictionaryShown;
  ASSERT_TRUE(RunScript({"GetDataToDictionary(" + table + ";BH;Nope;;;A;0)"}).Id);
  EXPECT_EQ(host.alerts.back(), "没有找到返回字段");
  ASSERT_TRUE(RunScript({"GetDataToDictionary(;x,y;;;;;0)"}).Id);
  EXPECT_EQ(host.alerts.back(), "没有找到返回控件");
  EXPECT_EQ(host.dictionaryShown, shown);
  // Without a table the entries of the field list are the rows.
  ASSERT_TRUE(RunScript({"GetDataToDictionary(;x,y;;;;A;0)"}).Id);
  EXPECT_EQ(host.lastDictionary.rows, (std::vector<std::string>{"x", "y"}));
}

TEST_F(DataCommands, CheckedGridRowsRunTheScriptOncePerRow) {
  // The per-row script logs the row's BH and writes it into T + BH; there is no T1, so the run of
  // the second checked row fails and the third never runs.
  ASSERT_TRUE(Build({Grid("G"), Edit("Log"), Edit("T2"), Edit("T3"),
                     {"Row", Start({{3, "999"}}),
                      {"ExecLogical.SQLString1=AddCompenontValue(Log,ShareList(G_BH);Log;)",
                       "ExecLogical.SQLString2=GetDBOneDataToCompenont(T@ShareList(G_BH);" + table +
                           ";MC;BH='@ShareList(G_BH)')"}}}));
  ASSERT_TRUE(RunScript({"GetDBTextDataToContainer(G;" + table + ";BH,MC;)"}).Id);
  // Indexes count from 0 and the given order is the run order: first the row with BH 3, then BH 1,
  // then BH 2.
  As<webui::TUniDBGrid>("G").setCheckedRows({2, 0, 1});
  const auto r = RunScript({"DBGridSelectExecControl(G;Row)"});
  EXPECT_FALSE(r.Id);
  EXPECT_EQ(r.Info, "没有找到数据存放控件 T1:2:1");
  // The second run had already logged its 1 when its next line failed, so the log reads 31. T3 was
  // filled by the first run, and T2 stays empty because the third never started.
  EXPECT_EQ(As<webui::TUniEdit>("Log").text(), "31");
  EXPECT_EQ(As<webui::TUniEdit>("T3").text(), "O'Brien");
  EXPECT_EQ(As<webui::TUniEdit>("T2").text(), "");
  // The per-row shared values must be removed even when a run fails, or later scripts would read a
  // stale row.
  EXPECT_EQ(host.session.ShareValueData.indexOfName("G_BH"), -1);
  EXPECT_EQ(host.session.ShareValueData.indexOfName("G_MC"), -1);
  EXPECT_EQ(RunScript({"DBGridSelectExecControl(Log;Row)"}).Info, "没有找到数据网格控件 : Log:1");
}

TEST_F(DataCommands, InserOneDataWritesAPlainTableThroughThePlainInsert) {
  ASSERT_TRUE(Build({Edit("EB"), Edit("EM"), Edit("EJ")}));
  As<webui::TUniEdit>("EB").setText("9");
  As<webui::TUniEdit>("EM").setText("D'Arcy");
  As<webui::TUniEdit>("EJ").setText("90");
  // Fields and controls are paired by position: BH with EB, MC with EM, JE with EJ.
  ASSERT_TRUE(RunScript({"InserOneData(" + table + ";BH,MC,JE;;;EB,EM,EJ;;;1)"}).Id);
  EXPECT_EQ(host.alerts.back(), "保存数据成功");
  EXPECT_EQ(Query("SELECT MC,JE FROM " + table + " WHERE BH='9'"), "D'Arcy|90");

  As<webui::TUniEdit>("EM").setText("Wrong'Name");
  // The quoted name is used twice, as the new value and inside the condition. No row has that name
  // yet, so it is the BH='9' part that finds the record.
  ASSERT_TRUE(RunScript({"UpdateOneData(" + table + ";MC;;;EM;;;MC='@EM' or BH='9';1)"}).Id);
  EXPECT_EQ(Query("SELECT MC FROM " + table + " WHERE BH='9'"), "Wrong'Name");
}

TEST_F(DataCommands, RecordCommandsRefuseBadInput) {
  ASSERT_TRUE(Build({Edit("EB"), Edit("EJ")}));
  As<webui::TUniEdit>("EB").setText("8");
  // JE is an int column, so its value has to be a number. This text must be refused before it can
  // become part of a statement.
  As<webui::TUniEdit>("EJ").setText("1) ; DELETE FROM x --");
  struct Case {
    std::string script, info;
  } cases[] = {
      {"InserOneData(" + table + ";BH,JE;;;EB,EJ;;;1)",
       "字段:JE 的值不是数字: 1) ; DELETE FROM x --:1"},
      {"InserOneData(" + table + ";BH,JE;;;EB;;;1)", "字段:JE 没有对应的控件值:1"},
      {"InserOneData(" + table + ";BH,JE;;;EB,Nobody;;;1)", "字段:JE 没有对应的控件值:1"},
      {"InserOneData(" + table + ";BH,XX;;;EB,EJ;;;1)", "字段:XX 在数据表中没有找到:1"},
      {"InserOneData(NoSuchTable;BH;;;EB;;;1)", "字段:BH 在数据表中没有找到:1"},
      {"UpdateOneData(" + table + ";JE;;;EJ;;;BH='1';1)",
       "字段:JE 的值不是数字: 1) ; DELETE FROM x --:1"},
  };
  // The checks differ but each stops the command: a non-numeric value, a missing or unknown
  // control, an unknown field, and an unknown table, which is reported through its first field.
  for (const auto& c : cases) EXPECT_EQ(RunScript({c.script}).Info, c.info) << c.script;
  // The messages alone would not show a partial write, so the table is read too: no row 8 was
  // added and row 1 keeps its 10.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM " + table + " WHERE BH='8'"), "0");
  EXPECT_EQ(Query("SELECT JE FROM " + table + " WHERE BH='1'"), "10");
}

TEST_F(DataCommands, PicturesGoIntoLargeDataFieldsAndComeBack) {
  const std::string pics = table + "_pic";
  DefineTable(pics, "BH nvarchar(20) null, Pic image null, Pic2 image null",
              {"BH--nvarchar(20)", "Pic--image1", "Pic2--image1"});
  ASSERT_TRUE(Build({Edit("EB"), Picture("Img"), Picture("Img2"), Picture("Empty")}));
  // The 17 bytes include a zero byte and a quote, which would cut short or break a value passed as
  // plain text. The explicit length keeps the part after the zero.
  const std::string bytes1("\x89PNG\r\n\x1a\n\0\x01\x02'quote", 17);
  const std::string bytes2(std::string("JFIF") + std::string(3000, '\xff'));
  LoadPicture("Img", bytes1, ".png");
  LoadPicture("Img2", bytes2, ".jpg");
  EXPECT_EQ(TempFileCount(), 0u);
  As<webui::TUniEdit>("EB").setText("O'K");
  // Empty never had a picture loaded, so its field Pic2 must be stored as null and not as a blob
  // of no bytes.
  ASSERT_TRUE(RunScript({"InserOneData(" + pics + ";BH;Pic;Pic2;EB;Img;Empty;1)"}).Id);
  EXPECT_EQ(host.alerts.back(), "保存数据成功");
  EXPECT_EQ(TempFileCount(), 0u);  // the temporary picture files are gone again
  data::Dataset ds;
  host.data.ClientDataSetGetData(ds, "SELECT BH, Pic, Pic2 FROM " + pics);
  ASSERT_EQ(ds.recordCount(), 1u);
  EXPECT_EQ(ds.text("BH"), "O'K");
  EXPECT_EQ(ds.value("Pic").blobBytes(), bytes1);
  EXPECT_TRUE(ds.value("Pic2").isNull());

  // The same record now gets both pictures. The condition finds it by O'K, so the quote has to
  // survive here as well.
  ASSERT_TRUE(RunScript({"UpdateOneData(" + pics + ";BH;Pic;Pic2;EB;Img;Img2;BH='@EB';1)"}).Id);
  EXPECT_EQ(host.alerts.back(), "保存数据成功");
  host.data.ClientDataSetGetData(ds, "SELECT Pic, Pic2 FROM " + pics);
  EXPECT_EQ(ds.value("Pic").blobBytes(), bytes1);
  EXPECT_EQ(ds.value("Pic2").blobBytes(), bytes2);

  // A refused insert is reported with the server's text.
  ASSERT_TRUE(RunScript({"InserOneData(" + pics + ";BH;NoSuchColumn;;EB;Img;;1)"}).Id);
  EXPECT_EQ(host.alerts.back().rfind("保存数据失败:", 0), 0u) << host.alerts.back();
}

TEST_F(DataCommands, DataServerDownIsAClearError) {
  ASSERT_TRUE(Build({ListBox("L")}));
  std::string err;
  // Points the data connection at port 1, where the test counts on no server listening. The text
  // in err is not examined, since what matters is how the next script fails.
  host.data.ConnectDataBase(err, "127.0.0.1", "1", 0);
  const auto r = RunScript({"GetDBTextDataToContainer(L;" + table + ";BH;)"});
  EXPECT_FALSE(r.Id);
  // The error must name the command that failed, so that a lost connection can be traced to its
  // place in the script.
  EXPECT_NE(r.Info.find(" Function : GetDBTextDataToContainer("), std::string::npos) << r.Info;
}

}  // namespace
}  // namespace torvan::datacmds::testing
