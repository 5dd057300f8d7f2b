#pragma once
// The small windows of a session besides the message dialog: the location wait box, the
// full-screen web view, the dictionary picker and the shared-values view. Each is built hidden
// when first asked for and shown modally by its caller.

#include <string>
#include <string_view>
#include <vector>

namespace torvan::logic {
struct SessionState;
}  // namespace torvan::logic

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::webui {
class TUniImage;
class TUniLabel;
class TUniListBox;
class TUniPanel;
class TUniURLFrame;
class WebSession;
class Window;
}  // namespace torvan::webui

namespace torvan::dialogs {

// TGpsInfoDlg: "please wait" while the browser looks up the location.
class TGpsInfoDlg {
 public:
  explicit TGpsInfoDlg(webui::WebSession& web);
  void SetText(std::string text);
  void Show();
  void Close();
  webui::Window& window() { return *window_; }
  webui::TUniLabel& label() { return *label_; }

 private:
  webui::Window* window_;
  webui::TUniLabel* label_;
};

// TMyMsgForm: an address shown full screen under a "back" bar; for payment pages ("Pay_Url"
// = "1" in the share list) a small close picture replaces the bar.
class TMyMsgForm {
 public:
  TMyMsgForm(webui::WebSession& web, logic::SessionState& state);
  // Shows the address stored in UserList under "VYX_Picture_FilenameUrl".
  void Show();
  webui::Window& window() { return *window_; }
  webui::TUniPanel& topBar() { return *bar_; }
  webui::TUniImage& closePicture() { return *picture_; }
  webui::TUniURLFrame& frame() { return *frame_; }

 private:
  webui::WebSession& web_;
  logic::SessionState& state_;
  webui::Window* window_;
  webui::TUniPanel* bar_;
  webui::TUniImage* picture_;
  webui::TUniURLFrame* frame_;
};

// TDictionaryForm: a list of records (fields separated by "--"); a click writes the chosen
// record's fields into controls and may run a follow-up script.
class TDictionaryForm {
 public:
  // pages may be null (the choice then writes share names only).
  TDictionaryForm(webui::WebSession& web, logic::SessionState& state, pages::PagesHost* pages);

  // Target control names separated by ",", the field number for each (1 when missing or not an
  // integer), and the page number of the controls.
  std::string ControlNameList;
  std::string ReturnNumList;
  int PageCount = 0;

  void SetItems(std::vector<std::string> items);
  // Placement before Show: the main window's size; a size centred on the screen; a size at a
  // position. The web UI layer centres every dialog, so the position is kept for when it can
  // place one (left() / top()) and the size applies now.
  void PlaceMaximised();
  void PlaceCentred(int width, int height);
  void PlaceAt(int left, int top, int width, int height);
  int left() const { return left_; }
  int top() const { return top_; }
  void Show();
  // The click on the list: writes the selected record (if any), closes, then asks for the
  // follow-up script named in the share list.
  void ChooseSelected();

  webui::Window& window() { return *window_; }
  webui::TUniListBox& list() { return *list_; }
  webui::TUniPanel& bottomBar() { return *bar_; }

 private:
  webui::WebSession& web_;
  logic::SessionState& state_;
  pages::PagesHost* pages_;
  webui::Window* window_;
  webui::TUniListBox* list_;
  webui::TUniPanel* bar_;
  int left_ = -1, top_ = -1;
};

// TShareData_UniForm: the share list, as it was when shown (step mode of the interpreter).
class TShareData_UniForm {
 public:
  TShareData_UniForm(webui::WebSession& web, logic::SessionState& state);
  void Show();
  webui::Window& window() { return *window_; }
  webui::TUniListBox& list() { return *list_; }

 private:
  logic::SessionState& state_;
  webui::Window* window_;
  webui::TUniListBox* list_;
};

// The main window's size (the size a maximised window takes).
void Maximise(webui::WebSession& web, webui::Window& w);

}  // namespace torvan::dialogs
