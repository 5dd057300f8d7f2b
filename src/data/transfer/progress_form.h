#pragma once
// TMyProgressBarForm: the session's import window and the state of one import. An import is one
// modal showing: the uploaded file is read (LoadFileCompleted), the user starts it, and each
// batch of at most two rows is one browser round trip ("GoReadTxtToSave" / "GoReadExcelToSave",
// scheduled 100 ms apart) until the rows are done or a failed row breaks it off. At the end the
// failed rows come back as a download, or the closing message is shown, and the final control's
// script runs.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/transfer/sheet.h"
#include "util/text_list.h"

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::webui {
class TUniButton;
class TUniComboBox;
class TUniLabel;
class TUniListBox;
class TUniPanel;
class TUniProgressBar;
class TUniSpeedButton;
class WebSession;
class Window;
}  // namespace torvan::webui

namespace torvan::transfer {

inline constexpr std::string_view kProgressWindow = "MyProgressBarForm";
inline constexpr std::string_view kStartCaption = "开始导入";
inline constexpr std::string_view kCancelCaption = "取消并关闭";
inline constexpr std::string_view kAdvancedTitle = "高级导入设置";
inline constexpr std::string_view kBadFieldName = "字段名错误！";
inline constexpr std::string_view kImportBroken = "出现错误,导入数据终止! ";
inline constexpr std::string_view kChooseTable = "请选择导入的数据表";
inline constexpr int kRowsPerRoundTrip = 2;

class TMyProgressBarForm {
 public:
  TMyProgressBarForm(pages::PagesHost& host, webui::WebSession& web);
  TMyProgressBarForm(const TMyProgressBarForm&) = delete;
  TMyProgressBarForm& operator=(const TMyProgressBarForm&) = delete;

  // Completion of the data-file upload: reads the import keys of UserList and the file, and shows
  // the window. A file that cannot be read is told in an alert and shows nothing.
  void LoadFileCompleted(const std::filesystem::path& uploaded);
  // Fills the advanced panel's table list (nothing selected).
  void SetTables(std::vector<std::string> tables);

  // The window's buttons and events (public for the tests, which press them as the user would).
  void UniButton1Click();   // start
  void UniButton2Click();   // cancel and close
  void UniComboBox1Change();
  void UniSpeedButton1Click();  // move the selected field down
  void UniSpeedButton2Click();  // move it up
  void UniSpeedButton3Click();  // delete it
  void GoReadTxtToSave();
  void GoReadExcelToSave();

  // 1 = stopped on a failed row, 0 = go on.
  int SaveDataToDataBase(int Num);
  int SaveExeclDataToDataBase(int Num);

  webui::Window& window() { return *window_; }
  webui::TUniLabel& totalLabel() { return *total_; }
  webui::TUniLabel& doneLabel() { return *done_; }
  webui::TUniProgressBar& progressBar() { return *bar_; }
  webui::TUniButton& startButton() { return *start_; }
  webui::TUniButton& cancelButton() { return *cancel_; }
  webui::TUniPanel& advancedPanel() { return *advanced_; }
  webui::TUniComboBox& tableCombo() { return *tables_; }
  webui::TUniListBox& fieldListBox() { return *fields_; }

  // Import state (names as the import keys name them).
  std::vector<std::string> UpLoadData;  // text lines still to import
  util::TextList FieldList;             // table "." field "=" kind
  util::TextList ErrorList;
  std::string TableName, FieldNameList, ReturnError, ReturnErrorType, OtherFieldList,
      OtherFieldListValue, Ch, BreakOnError, IfShowMessage, AllFieldNameList,
      GetOneDataLogicalButton, AfterLoadLogicalButton, FileType;
  int PageCount = -2;
  std::filesystem::path ErrorExcelFile;
  Sheet XLS, ErrorXLS;
  int ExeclFileRowCount = -1, ExcelFileNowRow = 0, ErrorExeclFileNowRow = 0;

 private:
  static const std::pair<std::string_view, std::string TMyProgressBarForm::*> kCopiedKeys[12];
  // Inserts one row's values; the data server's reply ("OK" or its error text).
  std::string InsertRow(const std::vector<std::string>& values);
  void ShowProgress(int position);
  void Finish(bool errorFile);
  void BreakOff(const std::string& line);
  void RunControlLogic(const std::string& designName);
  bool ControlOnPage(const std::string& designName);
  void FieldsEdited();
  void ShowFields();

  pages::PagesHost& host_;
  webui::WebSession& web_;
  webui::Window* window_;
  webui::TUniLabel* total_;
  webui::TUniLabel* done_;
  webui::TUniProgressBar* bar_;
  webui::TUniButton* start_;
  webui::TUniButton* cancel_;
  webui::TUniPanel* advanced_;
  webui::TUniComboBox* tables_;
  webui::TUniListBox* fields_;
};

}  // namespace torvan::transfer
