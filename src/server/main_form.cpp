/*
 * Holds the main page's browser script and lays out its fixed part, the start-up progress bar. The
 * script reports positions through events that the server's event table handles.
 */
#include "server/main_form.h"

#include "webui/controls.h"
#include "webui/window.h"

namespace torvan::server {

// if_close_ws1 counts down once a second and closes the socket at zero: with a count of 3 the
// calls leave 2, 1 and 0, so it closes two seconds after the first call.
const char* const kMainPageScript = R"JS(
var options = {enableHighAccuracy: true, maximumAge: 1000, timeout: 45000};
function successCallback(position) {
  ajaxRequest(MainForm.window, 'MyGPSAddress',
              ['address=' + position.coords.longitude + ';' + position.coords.latitude]);
}
function errorCallback(error) {
  var events = {1: 'MyGPSAddressDENIED', 2: 'MyGPSAddressUNAVAILABLE', 3: 'MyGPSAddressTIMEOUT'};
  ajaxRequest(MainForm.window, events[error.code] || 'MyGPSAddressUNKNOWN', []);
}
var ws1 = null;
var vyx_ws1_count = 0;
function if_close_ws1() {
  if (!ws1) return;
  vyx_ws1_count = vyx_ws1_count - 1;
  if (vyx_ws1_count <= 0) {
    ws1.close();
    ws1 = null;
  } else {
    setTimeout(if_close_ws1, 1000);
  }
}
)JS";

void TMainForm::Build(webui::Window& main) {
  window = &main;
  main.setWidth(472);
  main.setHeight(445);
  auto& bar = main.create<webui::TUniProgressBar>();
  bar.setName("SysBar");
  bar.setBounds(48, 192, 385, 41);
  // Anchored on both sides, the bar keeps its margins (48 left, 472 - 48 - 385 = 39 right) when
  // the window is resized.
  bar.setAnchors(webui::kAnchorLeft | webui::kAnchorTop | webui::kAnchorRight);
  bar.setMax(4);
  bar.setText("Start System...");
  SysBar = &bar;
}

}  // namespace torvan::server
