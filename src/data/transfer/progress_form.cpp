/*
 * Runs one import from the uploaded file to the closing message. Reading the file fills either the
 * text lines or the sheet and shows the window; the start button copies the settings from
 * UserList, checks the field names and schedules the first batch. Each batch inserts up to two
 * rows and asks the browser to raise the same event again, so the progress bar can move between
 * batches. UserList links the steps: edits in the advanced settings are written there, because
 * start reads them from there.
 */
#include "data/transfer/progress_form.h"

#include <algorithm>
#include <exception>

#include "data/commands/field_list.h"
#include "data/commands/support.h"
#include "data/data_module.h"
#include "data/transfer/import_rows.h"
#include "controls/values.h"
#include "data/transfer/xlsx_reader.h"
#include "dialogs/window_style.h"
#include "logic/entry.h"
#include "logic/host.h"
#include "logic/session_state.h"
#include "pages/names.h"
#include "pages/pages_host.h"
#include "util/codepage.h"
#include "util/items.h"
#include "util/paths.h"
#include "util/text.h"
#include "webui/controls.h"
#include "webui/session.h"
#include "webui/window.h"

namespace torvan::transfer {

namespace {

constexpr int kWidth = 420;
constexpr int kTopHeight = 150;     // counts, bar and buttons
constexpr int kPanelHeight = 230;   // the advanced settings, expanded
constexpr int kPanelHeadHeight = 28;

// The browser raises the event on this window after 100 ms, and it comes back through onAjax. The
// name lands inside two levels of quotes, so it must hold none itself.
std::string NextRoundTrip(std::string_view event) {
  return "setTimeout(\"ajaxRequest(MyProgressBarForm.window,'" + std::string(event) +
         "',[]);\",100);";
}

// The first n names joined with ",".
std::string Joined(const std::vector<std::string>& names, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && i < names.size(); ++i) out += (i ? "," : "") + names[i];
  return out;
}

template <class T>
T& Placed(webui::Component& owner, webui::Control* parent, int l, int t, int w, int h) {
  auto& c = owner.create<T>();
  if (parent != nullptr) c.setParent(parent);
  c.setBounds(l, t, w, h);
  dialogs::detail::SetDialogFont(c, 14);
  return c;
}

}  // namespace

// The import keys that start copies into the window's fields of the same names.
const std::pair<std::string_view, std::string TMyProgressBarForm::*> TMyProgressBarForm::kCopiedKeys[] = {
    {"LoadFile.TableName", &TMyProgressBarForm::TableName},
    {"LoadFile.FieldNameList", &TMyProgressBarForm::FieldNameList},
    {"LoadFile.ReturnError", &TMyProgressBarForm::ReturnError},
    {"LoadFile.ReturnErrorType", &TMyProgressBarForm::ReturnErrorType},
    {"LoadFile.OtherFieldList", &TMyProgressBarForm::OtherFieldList},
    {"LoadFile.OtherFieldListValue", &TMyProgressBarForm::OtherFieldListValue},
    {"LoadFile.Ch", &TMyProgressBarForm::Ch},
    {"LoadFile.BreakOnError", &TMyProgressBarForm::BreakOnError},
    {"LoadFile.IfShowMessage", &TMyProgressBarForm::IfShowMessage},
    {"LoadFile.AllFieldNameList", &TMyProgressBarForm::AllFieldNameList},
    {"LoadFile.GetOneDataLogicalButton", &TMyProgressBarForm::GetOneDataLogicalButton},
    {"LoadFile.AfterLoadLogicalButton", &TMyProgressBarForm::AfterLoadLogicalButton},
};

TMyProgressBarForm::TMyProgressBarForm(pages::PagesHost& host, webui::WebSession& web)
    : host_(host), web_(web) {
  window_ = &web.createWindow(std::string(kProgressWindow));
  window_->setCaption("导入数据");
  window_->setWidth(kWidth);
  window_->setHeight(kTopHeight + kPanelHeadHeight);
  window_->setColor(dialogs::detail::kWhite);
  window_->setClosable(false);

  auto& totalCaption = Placed<webui::TUniLabel>(*window_, nullptr, 12, 12, 90, 20);
  totalCaption.setCaption("总记录数:");
  total_ = &Placed<webui::TUniLabel>(*window_, nullptr, 104, 12, 100, 20);
  total_->setName("TotalCountLabel");
  auto& doneCaption = Placed<webui::TUniLabel>(*window_, nullptr, 210, 12, 90, 20);
  doneCaption.setCaption("已导入:");
  done_ = &Placed<webui::TUniLabel>(*window_, nullptr, 302, 12, 100, 20);
  done_->setName("ImportedCountLabel");
  bar_ = &Placed<webui::TUniProgressBar>(*window_, nullptr, 12, 44, kWidth - 24, 24);
  bar_->setName("ImportProgressBar");
  start_ = &Placed<webui::TUniButton>(*window_, nullptr, 12, 84, 120, 30);
  start_->setCaption(std::string(kStartCaption));
  cancel_ = &Placed<webui::TUniButton>(*window_, nullptr, kWidth - 132, 84, 120, 30);
  cancel_->setCaption(std::string(kCancelCaption));

  advanced_ = &Placed<webui::TUniPanel>(*window_, nullptr, 0, kTopHeight - 24, kWidth, kPanelHeight);
  advanced_->setTitle(std::string(kAdvancedTitle));
  advanced_->setTitleVisible(true);
  advanced_->setCollapsible(true);
  advanced_->setCollapsed(true);
  tables_ = &Placed<webui::TUniComboBox>(*window_, advanced_, 8, 34, kWidth - 16, 26);
  tables_->setName("ImportTableCombo");
  fields_ = &Placed<webui::TUniListBox>(*window_, advanced_, 8, 66, kWidth - 60, 150);
  fields_->setName("ImportFieldList");
  // The position decides the handler bound below: 0 moves down, 1 up, 2 deletes. The tops come to
  // 66, 102 and 138.
  const char* captions[] = {"下移", "上移", "删除"};
  webui::TUniSpeedButton* buttons[3];
  for (int i = 0; i < 3; ++i) {
    buttons[i] = &Placed<webui::TUniSpeedButton>(*window_, advanced_, kWidth - 48, 66 + i * 36, 40, 30);
    buttons[i]->setCaption(captions[i]);
  }

  start_->on("click", [this](webui::EventArgs&) { UniButton1Click(); });
  cancel_->on("click", [this](webui::EventArgs&) { UniButton2Click(); });
  tables_->on("change", [this](webui::EventArgs&) { UniComboBox1Change(); });
  buttons[0]->on("click", [this](webui::EventArgs&) { UniSpeedButton1Click(); });
  buttons[1]->on("click", [this](webui::EventArgs&) { UniSpeedButton2Click(); });
  buttons[2]->on("click", [this](webui::EventArgs&) { UniSpeedButton3Click(); });
  // These names must match the ones given to NextRoundTrip, or the chain of batches stops.
  window_->onAjax = [this](webui::EventArgs& e) {
    if (e.name == "GoReadTxtToSave") GoReadTxtToSave();
    if (e.name == "GoReadExcelToSave") GoReadExcelToSave();
  };
}

void TMyProgressBarForm::SetTables(std::vector<std::string> tables) {
  tables_->setItems(std::move(tables));
  tables_->setItemIndex(-1);
  tables_->setText({});
}

// Reads everything into memory before the window shows, as the caller deletes the file on return.
// A failed read returns after an alert, before the keys are rewritten or the window opens.
void TMyProgressBarForm::LoadFileCompleted(const std::filesystem::path& uploaded) {
  logic::SessionState& s = host_.Logic().Session();
  const util::TextList& keys = s.UserList;
  TableName = keys.value("LoadFile.TableName");
  const std::string fields = keys.value("LoadFile.FieldNameList");
  const std::string other = keys.value("LoadFile.OtherFieldList");
  PageCount = util::StrToIntDef(keys.value("LoadFile.PageCount"), -2);
  const bool title = keys.value("LoadFile.IfTitle") == "1";
  FileType = keys.value("LoadFile.FileType");

  FieldList.clear();
  if (!TableName.empty()) datacmds::GetFieldList(host_, FieldList, TableName, true);
  // Fixed values reach the statement through substitution, so their quotes are doubled there.
  const std::string otherValues =
      datacmds::detail::SqlSubstitute(host_, PageCount, keys.value("LoadFile.OtherFieldListValue"));
  // Fixed fields come after the file's columns, the order in which InsertRow appends their values:
  // "a,b" and "c" give "a,b,c".
  const std::string all = other.empty() ? fields : fields + "," + other;

  auto bytes = util::ReadFile(uploaded);
  if (!bytes) return host_.Logic().ShowAlert("上传错误: " + bytes.error());
  int total = 0;
  // The form is kept between imports, so the rows of the last one must go, whichever kind of file
  // it had.
  UpLoadData.clear();
  XLS.Clear();
  if (FileType.empty()) {
    UpLoadData = DecodeTextLines(*bytes);
    if (title && !UpLoadData.empty()) UpLoadData.erase(UpLoadData.begin());
    total = static_cast<int>(UpLoadData.size());
  } else if (FileType == "1") {
    auto sheet = ReadXlsx(uploaded);
    if (!sheet) return host_.Logic().ShowAlert("上传错误: " + sheet.error());
    XLS = std::move(*sheet);
    // This is the zero-based index of the last row, and the reading loop includes it. An empty
    // sheet gives -1, so the first batch call finishes at once.
    ExeclFileRowCount = XLS.LastRow();
    ExcelFileNowRow = title ? 1 : 0;
    total = std::max(ExeclFileRowCount, 0);
  }
  bar_->setMax(total);
  bar_->setPosition(0);
  total_->setCaption(std::to_string(total));
  done_->setCaption("0");

  // Start copies its settings from UserList again, so the substituted values have to be put back
  // there.
  s.UserList.setValue("LoadFile.OtherFieldListValue", otherValues);
  s.UserList.setValue("LoadFile.AllFieldNameList", all);
  s.SetShareValue(4, std::to_string(total));

  // Without a table the user picks one in the advanced settings first.
  const bool choose = TableName.empty();
  advanced_->setCollapsed(!choose);
  window_->setHeight(choose ? kTopHeight + kPanelHeight : kTopHeight + kPanelHeadHeight);
  ShowFields();
  start_->setEnabled(true);
  cancel_->setEnabled(true);
  window_->showModal();
}

// A start refused for its table or a field name leaves the buttons as they are, so the user can
// correct the settings and try again.
void TMyProgressBarForm::UniButton1Click() {
  ErrorList.clear();
  const util::TextList& keys = host_.Logic().Session().UserList;
  // FileType is not among the copied keys; it keeps the value from when the file was read, which
  // matches the data now held.
  for (const auto& [key, field] : kCopiedKeys) this->*field = keys.value(key);
  PageCount = util::StrToIntDef(keys.value("LoadFile.PageCount"), -2);

  if (TableName.empty()) return host_.Logic().ShowAlert(std::string(kChooseTable));
  // Every name that goes into the statement is a field of the table; the names reach the
  // statement as they stand, so this check is what keeps them names.
  std::vector<std::string> names = FieldNames(FieldNameList);
  if (names.empty()) return host_.Logic().ShowAlert(std::string(kBadFieldName));
  // Taken before the fixed fields join, so the two lists can be split again. With "a,b,,x" and
  // fixed "c" the names are a, b, c and this is 2, so FieldNameList becomes "a,b" and
  // AllFieldNameList "a,b,c".
  const std::size_t fileColumns = names.size();
  for (const std::string& o : FieldNames(OtherFieldList)) names.push_back(o);
  if (const std::string* bad = FirstUnknownField(names, FieldList, TableName)) {
    return host_.Logic().ShowAlert(std::string(kBadFieldName) + *bad);
  }
  // The statement names exactly the checked fields, whatever follows an empty name in the lists.
  AllFieldNameList = Joined(names, names.size());
  FieldNameList = Joined(names, fileColumns);
  // A file type that is neither text nor workbook imports nothing; the window stays usable.
  if (!FileType.empty() && FileType != "1") return;
  if (FileType.empty()) {
    host_.Logic().AddJavaScript(NextRoundTrip("GoReadTxtToSave"));
  } else if (FileType == "1") {
    ErrorXLS.Clear();
    ErrorExeclFileNowRow = 0;
    ErrorExcelFile = std::filesystem::path(host_.Logic().Session().SystemPath) / "TEMP" /
                     (controls::GetRandomFileName(web_.id()) + ".XLSX");
    host_.Logic().AddJavaScript(NextRoundTrip("GoReadExcelToSave"));
  }
  // A second start would set another chain of batches going over the same rows.
  start_->setEnabled(false);
  cancel_->setEnabled(false);
}

void TMyProgressBarForm::UniButton2Click() { window_->close(); }

void TMyProgressBarForm::ShowProgress(int position) {
  bar_->setPosition(position);
  done_->setCaption(std::to_string(position));
}

// Sends table, fields and values as one text joined with "<p>". The fixed values are added as they
// stand, since they were substituted with doubled quotes on reading. A standard exception becomes
// the reply, so callers need just one test, against "OK".
std::string TMyProgressBarForm::InsertRow(const std::vector<std::string>& values) {
  std::string text = TableName + "<p>" + AllFieldNameList + "<p>" +
                     RowValuesText(values, FieldNames(FieldNameList), FieldList, TableName);
  if (!OtherFieldList.empty()) text += "," + OtherFieldListValue;
  try {
    return host_.Data().Insert_OneRecord(text);
  } catch (const std::exception& e) {
    // A lost connection fails the row like a refusal, with the reason beside it.
    return e.what();
  }
}

bool TMyProgressBarForm::ControlOnPage(const std::string& designName) {
  return !designName.empty() &&
         pages::ReturnCreateControl(host_.Pages(), designName, PageCount) != nullptr;
}

// Does nothing for an empty name or a control that is not on the page, so both script settings are
// optional.
void TMyProgressBarForm::RunControlLogic(const std::string& designName) {
  if (!ControlOnPage(designName)) return;
  logic::MyExecControlLogical(host_.Logic(), pages::GetRealControlName(designName, PageCount));
}

// Consumes lines from the front of UpLoadData, so the vector itself records what is left. A
// refused line is dropped too and the import goes on, unless BreakOnError is "1".
int TMyProgressBarForm::SaveDataToDataBase(int Num) {
  const std::size_t count = FieldNames(FieldNameList).size();
  for (int n = 0; n < Num && !UpLoadData.empty(); ++n) {
    const std::string line = UpLoadData.front();
    std::vector<std::string> values;
    for (std::size_t i = 0; i < count; ++i) {
      values.push_back(Ch.empty() ? std::string() : util::GetItem(line, Ch, static_cast<int>(i + 1)));
    }
    const std::string reply = InsertRow(values);
    if (reply == "OK") {
      RunControlLogic(GetOneDataLogicalButton);
    } else {
      // The reply goes in as one more column: with ";" as separator the line "7;Ann" becomes
      // "7;Ann;" and the reply.
      if (ReturnError == "1") ErrorList.add(ReturnErrorType == "1" ? line + Ch + reply : line);
      // Returning before the erase leaves the refused line in front, where GoReadTxtToSave takes
      // it for the alert.
      if (BreakOnError == "1") return 1;
    }
    UpLoadData.erase(UpLoadData.begin());
  }
  return 0;
}

int TMyProgressBarForm::SaveExeclDataToDataBase(int Num) {
  const std::size_t count = FieldNames(FieldNameList).size();
  const int first = XLS.FirstCol(), last = XLS.LastCol();
  for (int n = 0; n < Num && ExcelFileNowRow <= ExeclFileRowCount; ++n) {
    const int R = ExcelFileNowRow;
    std::vector<std::string> values;
    // Columns count from the first used one, so a sheet whose first column is blank still fills
    // the first field. With first 1, last 4 and two fields, columns 1 and 2 are read.
    for (int c = first; c >= 0 && c <= last && values.size() < count; ++c) values.push_back(XLS.Cell(c, R));
    const std::string reply = InsertRow(values);
    ExcelFileNowRow = R + 1;
    if (reply == "OK") continue;
    if (ReturnError == "1") {
      for (int c = first; c >= 0 && c <= last; ++c) ErrorXLS.SetCell(c, ErrorExeclFileNowRow, XLS.Cell(c, R));
      // One column stays blank before the reply: last column 3 puts it in column 5.
      if (ReturnErrorType == "1") ErrorXLS.SetCell(last + 2, ErrorExeclFileNowRow, reply);
      // The whole workbook is written again after each refused row, so the file is up to date when
      // Finish sends it. A failed write raises an alert but does not itself stop the import.
      if (util::Status s = WriteXlsx(ErrorXLS, ErrorExcelFile); !s) host_.Logic().ShowAlert(s.error);
      ++ErrorExeclFileNowRow;
    }
    if (BreakOnError == "1") return 1;
  }
  return 0;
}

// Ends an import that ran through its rows. The closing message appears only when no error file is
// sent; the final control's script runs in either case.
void TMyProgressBarForm::Finish(bool errorFile) {
  window_->close();
  if (errorFile && FileType.empty()) {
    // The server's code page is also what a text upload without a byte-order mark is read in, so a
    // corrected list can be uploaded again as it is.
    web_.sendBytes(util::ToAnsi(ErrorList.joined("\r\n") + "\r\n"), "ErrorList.csv");
  } else if (errorFile) {
    web_.sendFile(ErrorExcelFile.string(), "ErrorList.XLSX");
  } else if (!IfShowMessage.empty()) {
    host_.Logic().ShowAlert(IfShowMessage);
  }
  RunControlLogic(AfterLoadLogicalButton);
}

// Ends an import at a refused row. Rows inserted earlier are not undone here, no error file is
// sent and the final control's script does not run.
void TMyProgressBarForm::BreakOff(const std::string& line) {
  start_->setEnabled(true);
  cancel_->setEnabled(false);
  window_->close();
  host_.Logic().ShowAlert(std::string(kImportBroken) + line);
}

// One batch per call. Five lines show positions 0, 2 and 4 while two, two and one are inserted;
// the fourth call finds none left and finishes.
void TMyProgressBarForm::GoReadTxtToSave() {
  if (UpLoadData.empty()) return Finish(ReturnError == "1" && !ErrorList.empty());
  ShowProgress(bar_->max() - static_cast<int>(UpLoadData.size()));
  const int num = std::min<int>(static_cast<int>(UpLoadData.size()), kRowsPerRoundTrip);
  if (SaveDataToDataBase(num) == 1) return BreakOff(UpLoadData.front());
  host_.Logic().AddJavaScript(NextRoundTrip("GoReadTxtToSave"));
}

void TMyProgressBarForm::GoReadExcelToSave() {
  if (ExeclFileRowCount < ExcelFileNowRow) return Finish(ReturnError == "1" && ErrorExeclFileNowRow > 0);
  ShowProgress(ExcelFileNowRow);
  // Both ends count, hence the + 1: rows 1 to 5 go as 1-2, 3-4 and 5, and index 6 ends the import.
  const int num = std::min(ExeclFileRowCount - ExcelFileNowRow + 1, kRowsPerRoundTrip);
  if (SaveExeclDataToDataBase(num) == 1) {
    return BreakOff(UpLoadData.empty() ? std::string() : UpLoadData.front());
  }
  host_.Logic().AddJavaScript(NextRoundTrip("GoReadExcelToSave"));
}

// The advanced settings edit the field list by bare field names, the form the start check and
// the quoting look up (table "." name), so that an edited list imports like a written one.
void TMyProgressBarForm::ShowFields() {
  std::vector<std::string> items;
  for (const std::string& line : FieldList) items.push_back(line);
  fields_->setItems(std::move(items));
  // Refilling drops the selection, so callers that move a field select it again afterwards.
  fields_->setItemIndex(-1);
}

// Turns the list back into the keys that start reads. For table T a line "T.id=0" gives the name
// "id".
void TMyProgressBarForm::FieldsEdited() {
  util::TextList& keys = host_.Logic().Session().UserList;
  const std::string prefix = TableName + ".";
  std::vector<std::string> names;
  for (std::size_t i = 0; i < FieldList.count(); ++i) {
    std::string name = FieldList.name(i);
    if (name.starts_with(prefix)) name = name.substr(prefix.size());
    names.push_back(name);
  }
  const std::string list = Joined(names, names.size());
  keys.setValue("LoadFile.FieldNameList", list);
  const std::string other = keys.value("LoadFile.OtherFieldList");
  keys.setValue("LoadFile.AllFieldNameList", other.empty() ? list : list + "," + other);
}

// Picking a table replaces the field list, so earlier ordering and deletions are lost.
void TMyProgressBarForm::UniComboBox1Change() {
  const int i = tables_->itemIndex();
  if (i < 0 || static_cast<std::size_t>(i) >= tables_->items().size()) return;
  TableName = tables_->items()[static_cast<std::size_t>(i)];
  host_.Logic().Session().UserList.setValue("LoadFile.TableName", TableName);
  FieldList.clear();
  datacmds::GetFieldList(host_, FieldList, TableName, true);
  ShowFields();
  FieldsEdited();
}

void TMyProgressBarForm::UniSpeedButton1Click() {
  const int i = fields_->itemIndex();
  // The last field cannot move down: with three fields, index 2 gives 3 >= 3.
  if (i < 0 || static_cast<std::size_t>(i) + 1 >= FieldList.count()) return;
  std::swap(FieldList[static_cast<std::size_t>(i)], FieldList[static_cast<std::size_t>(i) + 1]);
  ShowFields();
  fields_->setItemIndex(i + 1);
  FieldsEdited();
}

void TMyProgressBarForm::UniSpeedButton2Click() {
  const int i = fields_->itemIndex();
  if (i <= 0 || static_cast<std::size_t>(i) >= FieldList.count()) return;
  std::swap(FieldList[static_cast<std::size_t>(i)], FieldList[static_cast<std::size_t>(i) - 1]);
  ShowFields();
  fields_->setItemIndex(i - 1);
  FieldsEdited();
}

void TMyProgressBarForm::UniSpeedButton3Click() {
  const int i = fields_->itemIndex();
  if (i < 0 || static_cast<std::size_t>(i) >= FieldList.count()) return;
  // The field leaves the start check's list as well, so its name is no longer accepted there, not
  // even as a fixed field.
  FieldList.erase(static_cast<std::size_t>(i));
  ShowFields();
  FieldsEdited();
}

}  // namespace torvan::transfer
