/*
 * Carries out script commands that change controls on the page or send JavaScript to the browser.
 * A handler reads its arguments from the run, substituting macros where the command allows them,
 * then looks up the named controls or builds a snippet for the host. Problems are reported through
 * the run's Fail. The table at the end ties these handlers, and those for list boxes, list views
 * and reports, to their commands.
 */
#include "controls/commands/ui_commands.h"

#include "controls/commands/command_common.h"
#include "controls/commands/js_literal.h"
#include "controls/events.h"
#include "controls/html_place.h"
#include "controls/values.h"
#include "data/data_module.h"
#include "pages/kinds.h"
#include "util/items.h"
#include "util/text.h"
#include "webui/controls.h"

namespace torvan::controls {

using detail::FindOnPage;
using detail::kNoControl;
using detail::NameList;
using detail::PagesOrFail;

void Cmd_ClearControl(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  for (const auto& name : NameList(run.Arg(1))) {
    ClearCreateControlValue(*host, name, run.PageCount(), nullptr);
  }
}

void Cmd_SetPageCaption(logic::Run& run, std::string_view) {
  // The title is text: markup in it is shown, never run.
  run.host().AddJavaScript("$('title').text('" + JsLiteral(run.SubstitutedArg(1)) + "');");
}

void Cmd_EnabledButton(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const bool on = run.Arg(2) == "1";
  for (const auto& name : NameList(run.SubstitutedArg(1))) {
    webui::Control* c = FindOnPage(*host, run, name);
    // Stops at the first name not found; the controls before it in the list keep their new state.
    if (c == nullptr) return run.Fail(std::string(kNoControl));
    c->setEnabled(on);
  }
}

namespace {

// Applies the integers of a "a,b" piece through the two setters.
template <class A, class B>
void ApplyPair(std::string_view piece, A setFirst, B setSecond) {
  // The two halves are independent: "10,20" sets both, ",20" sets only the second, and a half that
  // is not a number leaves its property unchanged.
  if (piece.empty()) return;
  if (auto a = util::TryStrToInt(util::GetItem(piece, ",", 1))) setFirst(static_cast<int>(*a));
  if (auto b = util::TryStrToInt(util::GetItem(piece, ",", 2))) setSecond(static_cast<int>(*b));
}

}  // namespace

// Positions and sizes are lists separated by "|" that run parallel to the names. With positions
// "10,20|30,40" the second control gets left 30 and top 40; a control without an entry keeps its
// place.
void Cmd_VisibleControl(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const bool visible = run.Arg(2) == "1";
  const std::string positions = run.SubstitutedArg(3);
  const std::string sizes = run.SubstitutedArg(4);
  // Counts from 1 to match GetItem, and is raised at the top of the loop so that each name meets
  // its own entry.
  int k = 0;
  for (const auto& name : NameList(run.SubstitutedArg(1))) {
    ++k;
    webui::Control* c = FindOnPage(*host, run, name);
    if (c == nullptr) return run.Fail(std::string(kNoControl) + name);
    if (pages::IsKind(c, pages::Kind::LabelledEdit)) {
      // A labelled edit has companion controls named with these prefixes, which must be shown or
      // hidden along with it: "Qty" also switches "MELQty" and "MSBQty". A companion that is not
      // found is skipped.
      for (const char* prefix : {"MEL", "MSB"}) {
        if (webui::Control* companion = FindOnPage(*host, run, prefix + name)) {
          companion->setVisible(visible);
        }
      }
    }
    c->setVisible(visible);
    ApplyPair(
        util::GetItem(positions, "|", k), [c](int v) { c->setLeft(v); },
        [c](int v) { c->setTop(v); });
    ApplyPair(
        util::GetItem(sizes, "|", k), [c](int v) { c->setWidth(v); },
        [c](int v) { c->setHeight(v); });
  }
}

void Cmd_SetControlFontColor(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string colour = run.SubstitutedArg(2);
  std::string which = run.Arg(3);
  // "0", also used when the argument is empty, colours the font and "1" the background. With
  // another value no colour changes, though a missing control still fails the command.
  if (which.empty()) which = "0";
  for (const auto& name : NameList(run.SubstitutedArg(1))) {
    webui::Control* c = FindOnPage(*host, run, name);
    if (c == nullptr) return run.Fail(std::string(kNoControl) + name);
    if (which == "0") {
      SetMyCreateControlFontColor(*c, colour);
    } else if (which == "1") {
      SetMyCreateControlBackColor(*c, colour);
    }
  }
}

void Cmd_SetProgressBar(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  std::string max = run.SubstitutedArg(3);
  // A flag of "1" means that the argument is SQL whose result is the limit. Both limits are worked
  // out once, before the loop, so the bars in the list share them.
  if (run.Arg(2) == "1") max = host->Data().Get_ExecSqlString(max, ",");
  std::string min = run.SubstitutedArg(5);
  if (run.Arg(4) == "1") min = host->Data().Get_ExecSqlString(min, ",");
  for (const auto& name : NameList(run.Arg(1))) {
    webui::Control* c = FindOnPage(*host, run, name);
    if (c == nullptr) return run.Fail(std::string(kNoControl) + name);
    auto* bar = pages::AsKind<webui::TUniProgressBar>(c, pages::Kind::ProgressBar);
    // A control of another kind is passed over, whereas a missing one ends the command.
    if (bar == nullptr) continue;
    bar->setMax(util::StrToIntDef(max, 100));
    bar->setMin(util::StrToIntDef(min, 0));
  }
}

void Cmd_MyShowMessage(logic::Run& run, std::string_view) {
  std::string message = run.Arg(1);
  // This word takes the message from the session's shared values instead of from the argument.
  if (message == "ShareList") {
    message = run.Substitute(run.session().ShareValueData.text());
  } else {
    // The second pass resolves references that the first one produced or unescaped.
    message = run.Substitute(run.Substitute(message));
  }
  const int type = util::StrToIntDef(run.Arg(5), 0);
  if (type == 3) return run.host().ShowAlert(message);
  // Only type 0 closes by itself. For type 2 the same argument 6 is the entry for the confirming
  // button, so it must not be read as a time.
  const int closeTime = type == 0 ? util::StrToIntDef(run.Arg(6), 0) : 0;
  // The entries for both answers and the page number are stored under this command's key, and the
  // key itself in the session. This is done before the dialog is shown, so the data is already
  // there when the answer comes.
  if (type == 2) {
    logic::SessionState& s = run.session();
    const std::string key = run.Key();
    s.UserList.setValue(key + ".MessageDlgButton.True", run.Arg(6));
    s.UserList.setValue(key + ".MessageDlgButton.Cancel", run.Arg(7));
    s.UserList.setValue(key + ".MessageDlgButton.PageCount", std::to_string(run.PageCount()));
    s.MessageDlgPageNameAndControlName = key;
    run.Suspend(logic::Suspension::MessageDlgButton);
  }
  // A host without the message dialog asks for the confirmation its own way.
  const util::Status shown =
      run.host().MyMessageDlgShow(message, run.Arg(2), run.Arg(3), run.Arg(4), type, closeTime);
  if (!shown) run.Fail(shown.error);
}

void Cmd_WriteInfoToControl(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string target = run.SubstitutedArg(1);
  if (!SetMyCreateControlValueEx(*host, run.SubstitutedArg(2), target, run.PageCount())) {
    run.Fail(std::string(detail::kNoTarget) + target);
  }
}

void Cmd_OpenNewWindow(logic::Run& run, std::string_view) {
  const std::string mode = run.Arg(1);
  // SafeUrl has to see the address as given, and the escaping for the string literal comes after
  // it. A mode other than "0" (same window) and "1" (new window) sends nothing.
  const std::string address = JsLiteral(SafeUrl(run.SubstitutedArg(2)));
  if (mode == "0") {
    run.host().AddJavaScript("window.location.href=\"" + address + "\";");
  } else if (mode == "1") {
    run.host().AddJavaScript("window.open(\"" + address + "\");");
  }
}

void Cmd_PlayMusic(logic::Run& run, std::string_view) {
  const std::string element = JsLiteral(run.SubstitutedArg(1));
  const std::string action = run.Arg(2);
  const std::string source = run.SubstitutedArg(3);
  const std::string kind = run.Arg(4);
  std::string setSource;
  // Kind "0" takes the source as a file name under UIPicture, kind "1" as a complete address. With
  // another kind setSource stays empty and the element keeps its present source.
  if (kind == "0" || kind == "1") {
    const std::string url = kind == "0" ? run.session().SystemUrl + "/UIPicture/" + source : source;
    setSource = "$(\"#" + element + "\").attr(\"src\",\"" + JsLiteral(url) + "\");";
  }
  const std::string media = "$(\"#" + element + "\")[0]";
  std::string js;
  if (action == "0") {
    // With an empty source the element's present media is loaded again and played from there.
    js = (source.empty() ? std::string() : setSource) + media + ".load();" + media + ".play();";
  } else if (action == "1") {
    js = media + ".load();";
  } else if (action == "2") {
    js = media + ".play();";
  } else if (action == "3") {
    js = media + ".pause();";
  } else if (action == "4") {
    js = setSource;
  }
  run.host().AddJavaScript(js);
}

void Cmd_GetControlJSName(logic::Run& run, std::string_view) {
  pages::PagesHost* host = PagesOrFail(run);
  if (host == nullptr) return;
  const std::string name = run.SubstitutedArg(1);
  const std::string entry = run.SubstitutedArg(2);
  webui::Control* c = FindOnPage(*host, run, name);
  if (c == nullptr) return;
  const std::string id = c->jsId();
  // The id is stored in shared value 2, and also under the entry name when one is given. If the
  // control is not found, neither is changed.
  run.session().SetShareValue(2, id);
  if (!entry.empty()) run.session().ShareValueData.setValue(entry, id);
}

void Cmd_MyAddJS(logic::Run& run, std::string_view) {
  run.host().AddJavaScript(run.Substitute(run.ArgText()));
}

// Passes the event to RunHandler; the handler constant selects which of the control's actions is
// run.
void MyListBoxColDataToCompenont(pages::PagesHost& host, webui::Control& Sender) {
  RunHandler(host, Sender, Handler::MyListBoxColDataToCompenont);
}

void MyListBoxExecLogical(pages::PagesHost& host, webui::Control& Sender) {
  RunHandler(host, Sender, Handler::MyListBoxExecLogical);
}

// Each command constant has the name of its handler without "Cmd_"; keep the two in step when
// adding a line.
void BindUiCommands(logic::CommandTable& table) {
  using logic::Command;
  table.Bind(Command::ClearControl, &Cmd_ClearControl);
  table.Bind(Command::SetPageCaption, &Cmd_SetPageCaption);
  table.Bind(Command::EnabledButton, &Cmd_EnabledButton);
  table.Bind(Command::VisibleControl, &Cmd_VisibleControl);
  table.Bind(Command::SetControlFontColor, &Cmd_SetControlFontColor);
  table.Bind(Command::SetProgressBar, &Cmd_SetProgressBar);
  table.Bind(Command::MyShowMessage, &Cmd_MyShowMessage);
  table.Bind(Command::WriteInfoToControl, &Cmd_WriteInfoToControl);
  table.Bind(Command::OpenNewWindow, &Cmd_OpenNewWindow);
  table.Bind(Command::PlayMusic, &Cmd_PlayMusic);
  table.Bind(Command::DeleteOneListBoxItem, &Cmd_DeleteOneListBoxItem);
  table.Bind(Command::ReadOneListBoxItem, &Cmd_ReadOneListBoxItem);
  table.Bind(Command::ReadListBoxCount, &Cmd_ReadListBoxCount);
  table.Bind(Command::InsertToListView, &Cmd_InsertToListView);
  table.Bind(Command::GetControlJSName, &Cmd_GetControlJSName);
  table.Bind(Command::MyAddJS, &Cmd_MyAddJS);
  table.Bind(Command::SaveListBox, &Cmd_SaveListBox);
  table.Bind(Command::CreateReport, &Cmd_CreateReport);
}

}  // namespace torvan::controls
