#include "dialogs/window_style.h"

namespace torvan::dialogs::detail {

void SetDialogFont(webui::Control& c, int pixelHeight, webui::Color colour) {
  webui::Font f;
  f.name = std::string(kDialogFont);
  // Font sizes are in points; the layouts give pixel heights at 96 dots per inch.
  f.size = (pixelHeight * 72 + 48) / 96;
  f.color = colour;
  f.charset = 134;
  c.setFont(f);
}

}  // namespace torvan::dialogs::detail
