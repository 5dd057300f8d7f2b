#include "server/main_form.h"

#include "webui/controls.h"
#include "webui/window.h"

namespace torvan::server {

void TMainForm::Build(webui::Window& main) {
  window = &main;
  main.setWidth(472);
  main.setHeight(445);
  auto& bar = main.create<webui::TUniProgressBar>();
  bar.setName("SysBar");
  bar.setBounds(48, 192, 385, 41);
  bar.setAnchors(webui::kAnchorLeft | webui::kAnchorTop | webui::kAnchorRight);
  bar.setMax(4);
  bar.setText("Start System...");
  SysBar = &bar;
}

}  // namespace torvan::server
