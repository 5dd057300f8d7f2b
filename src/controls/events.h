#pragma once
// The event handlers the factories bind (the handler names of the main page object). The grid
// cell click of record forms belongs to a higher layer and is reached through the page host
// (PagesHost::GridCellClick).

#include <string>
#include <string_view>

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::webui {
class Control;
struct EventArgs;
}  // namespace torvan::webui

namespace torvan::controls {

// The handlers, bound to the named browser event of a control.
enum class Handler {
  MyButtonOnNormalClick,
  MyExecControlLogical,
  MyEditExecLogical,
  MyEditOnKeypress,
  MyCheckBoxClick,
  MyImageClick,
  MyListBoxExecLogical,
  MyListBoxColDataToCompenont,
  MyUniDBGrid1CellClick,
};
void Bind(pages::PagesHost& host, webui::Control& control, std::string event, Handler handler);

// Runs a handler for a control as its event would (tests and other commands use it).
void RunHandler(pages::PagesHost& host, webui::Control& control, Handler handler,
                webui::EventArgs* e = nullptr);

// "MyMusicPlayed" with LC and PC: runs the logic of control LC on page PC; a failure is shown in
// a browser alert.
void MyMusicPlayed(pages::PagesHost& host, std::string_view LC, std::string_view PC);

}  // namespace torvan::controls
