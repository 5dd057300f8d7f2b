#include "pages/pages_host.h"

#include "data/data_module.h"
#include "logic/host.h"
#include "pages/walker.h"

namespace torvan::pages {

void PagesHost::ShowMessage(std::string_view text) { Logic().ShowAlert(text); }

const FactoryRegistry& PagesHost::Factories() const { return SharedFactoryRegistry(); }

std::string PagesHost::ReadOneRecord(std::string_view recordText) {
  return Data().Read_OneRecord(recordText);
}

void PagesHost::BeforeDestroyControl(webui::Control&) {}

}  // namespace torvan::pages
