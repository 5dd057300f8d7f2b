#pragma once
// What the page code needs from the session around it. The main page object implements it (it
// owns the PageState and is also the interpreter's host); tests use a small fake.

#include <string>
#include <string_view>

#include "pages/page_state.h"

namespace torvan::data {
class DataModule;
}  // namespace torvan::data

namespace torvan::logic {
class Host;
}  // namespace torvan::logic

namespace torvan::webui {
class Control;
class WebSession;
}  // namespace torvan::webui

namespace torvan::pages {

class FactoryRegistry;

class PagesHost {
 public:
  virtual ~PagesHost() = default;

  virtual PageState& Pages() = 0;
  // The interpreter's host of the same session: session fields, alerts, JavaScript lines,
  // control-value substitution, the script runs.
  virtual logic::Host& Logic() = 0;
  // The session's data side (page definitions are read through it).
  virtual data::DataModule& Data() = 0;
  // The one-record read of the remote data service (Data().Read_OneRecord); transport failures
  // raise their error.
  virtual std::string ReadOneRecord(std::string_view recordText);

  // The control factories by kind code (the process-wide registry unless a test says otherwise).
  virtual const FactoryRegistry& Factories() const;

  // A message box with an OK button (the web UI layer's alert box by default).
  virtual void ShowMessage(std::string_view text);
  // The message dialog of the auxiliary windows (the alert box until that dialog is wired in).
  virtual void ShowMessageDialog(std::string_view text) { ShowMessage(text); }
  // Called for every control a page container destroys, before it goes (grids release their own
  // datasets here). Failures are the implementer's to swallow.
  virtual void BeforeDestroyControl(webui::Control& control);
};

}  // namespace torvan::pages
