/*
 * Gives PagesHost its fallback answers, so a host without grids, memory tables or an import window
 * need not override them, and lets SessionHost serve scripts from the page definition that owns a
 * control list.
 */
#include "pages/pages_host.h"

#include "data/data_module.h"
#include "logic/host.h"
#include "pages/page_state.h"
#include "pages/walker.h"

namespace torvan::pages {

void PagesHost::ShowMessage(std::string_view text) { Logic().ShowAlert(text); }

const FactoryRegistry& PagesHost::Factories() const { return SharedFactoryRegistry(); }

std::string PagesHost::ReadOneRecord(std::string_view recordText) {
  return Data().Read_OneRecord(recordText);
}

void PagesHost::BeforeDestroyControl(webui::Control&) {}

data::DataSource* PagesHost::GridDataSource(webui::Control&) { return nullptr; }
data::DataSource* PagesHost::BindNewGridDataSet(webui::Control&) { return nullptr; }
void PagesHost::GridCellClick(webui::Control&, webui::EventArgs&) {}
std::string PagesHost::ExpandCodeTemplate(std::string_view codeTemplate) {
  return std::string(codeTemplate);
}

util::Status PagesHost::ShowDictionary(const datacmds::DictionaryRequest&) {
  return util::Status::failure(logic::NotAvailableMessage("dictionary picker"));
}

data::Dataset* PagesHost::MemoryTableDataSet(std::string_view) { return nullptr; }

webui::Window* PagesHost::MainWindow() { return nullptr; }

transfer::TMyProgressBarForm* PagesHost::ProgressBarForm() { return nullptr; }

std::shared_ptr<const logic::ScriptBlock> SessionHost::ControlScript(const util::TextList& controlList,
                                                                     int pageCount, std::string_view designName) {
  const PageDefinition* page = ReturnStringList(Pages(), pageCount);
  // The list is matched by address, not by content: an equal copy, or a list whose page has since
  // been given another text, goes to the base class instead of getting the script kept with the
  // page.
  if (page != nullptr && &page->lines() == &controlList) return page->controlScript(designName);
  return logic::Host::ControlScript(controlList, pageCount, designName);
}

std::shared_ptr<const void> SessionHost::HoldControlList(const util::TextList& controlList, int pageCount) {
  const PageDefinition* page = ReturnStringList(Pages(), pageCount);
  // Null means this call keeps nothing alive: the number names no page, the list is not that
  // page's current one, or the page has no text.
  return page != nullptr && &page->lines() == &controlList ? page->hold() : nullptr;
}

}  // namespace torvan::pages
