#pragma once
// What the page code needs from the session around it. The main page object implements it (it
// owns the PageState and is also the interpreter's host); tests use a small fake.
//
// Like logic::Host, this is the one way up for the code below the server: a service of a higher
// layer that needs pages, controls or datasets is a virtual method here with a default that
// answers "not available" (or does nothing), overridden by the main page object.

#include <string>
#include <string_view>

#include "logic/host.h"
#include "pages/page_state.h"
#include "util/result.h"

namespace torvan::data {
class DataModule;
class Dataset;
struct DataSource;
}  // namespace torvan::data

namespace torvan::datacmds {
struct DictionaryRequest;
}  // namespace torvan::datacmds

namespace torvan::transfer {
class TMyProgressBarForm;
}  // namespace torvan::transfer

namespace torvan::webui {
class Control;
class WebSession;
class Window;
struct EventArgs;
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

  // --- grids and their data (the data commands and record forms) -------------------------------
  // The data source a grid is bound to; null while it is unbound (and for a host without data
  // grids).
  virtual data::DataSource* GridDataSource(webui::Control& grid);
  // Binds a grid to its own new dataset of the session module (idempotent); null for a host
  // without data grids.
  virtual data::DataSource* BindNewGridDataSet(webui::Control& grid);
  // MyUniDBGrid1CellClick of record forms; by default a cell click does nothing.
  virtual void GridCellClick(webui::Control& grid, webui::EventArgs& e);
  // The "AutoCode" property of an edit expanded as a code template; by default the template as
  // it stands.
  virtual std::string ExpandCodeTemplate(std::string_view codeTemplate);
  // Fills the dictionary picker (replacing its rows), places it and shows it; "not available"
  // for a host without the picker.
  virtual util::Status ShowDictionary(const datacmds::DictionaryRequest& request);
  // The memory table of that name, which repeated controls are filled from; null when the
  // session has none of that name (or no memory tables).
  virtual data::Dataset* MemoryTableDataSet(std::string_view name);

  // --- session-long browser objects --------------------------------------------------------------
  // The main page, which owns what outlives the pages (the timers) and reaches the browser's
  // cookies; null for a host without one.
  virtual webui::Window* MainWindow();
  // The session's import window, created on first use; null for a host without one.
  virtual transfer::TMyProgressBarForm* ProgressBarForm();
};

// The usual shape: one object is both hosts of a session (the main page object, a test
// session), so that each interface reaches the other without a cast.
class SessionHost : public logic::Host, public PagesHost {
 public:
  logic::Host& Logic() final { return *this; }
  PagesHost* PagesSide() final { return this; }
  // The block the page definition of `pageCount` keeps, when the list is that definition's.
  std::shared_ptr<const logic::ScriptBlock> ControlScript(const util::TextList& controlList, int pageCount,
                                                          std::string_view designName) override;
  std::shared_ptr<const void> HoldControlList(const util::TextList& controlList, int pageCount) override;
};

}  // namespace torvan::pages
