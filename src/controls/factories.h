#pragma once
// The factories of the control kinds: one per kind code (or group of codes), each creating one
// control of the web UI layer from the Start record and the control's properties. Registered into
// the walker's registry by RegisterControlFactories.

#include <string_view>

#include "pages/walker.h"
#include "util/datetime.h"

namespace torvan::controls {

// Every factory of this layer under its kind codes. Kinds 30 (push channel) and 100 (timer) are
// registered by their own subsystems; until then they create nothing.
void RegisterControlFactories(pages::FactoryRegistry& registry);

// Inputs and displays.
webui::Control* Create_Edit(pages::FactoryArgs& a);        // 1, 13
webui::Control* Create_NumberEdit(pages::FactoryArgs& a);  // 25
webui::Control* Create_ComboBox(pages::FactoryArgs& a);    // 3
webui::Control* Create_Memo(pages::FactoryArgs& a);        // 4
webui::Control* Create_DateTime(pages::FactoryArgs& a);    // 5
webui::Control* Create_Date(pages::FactoryArgs& a);        // 6
webui::Control* Create_Time(pages::FactoryArgs& a);        // 7
webui::Control* Create_Label(pages::FactoryArgs& a);       // 8, 26, 27, 32
webui::Control* Create_Image(pages::FactoryArgs& a);       // 2, 17
webui::Control* Create_CheckBox(pages::FactoryArgs& a);    // 14
webui::Control* Create_ProgressBar(pages::FactoryArgs& a); // 15
webui::Control* Create_RadioButton(pages::FactoryArgs& a); // 18

// Buttons, grids, lists and containers.
webui::Control* Create_Button(pages::FactoryArgs& a);        // 9, 23, 300
webui::Control* Create_ImageButton(pages::FactoryArgs& a);   // 10
webui::Control* Create_MusicButton(pages::FactoryArgs& a);   // 28
webui::Control* Create_DbGrid(pages::FactoryArgs& a);        // 11
webui::Control* Create_ListBox(pages::FactoryArgs& a);       // 12
webui::Control* Create_Panel(pages::FactoryArgs& a);         // 19, 31
webui::Control* Create_URLFrame(pages::FactoryArgs& a);      // 20, 29
webui::Control* Create_TPageControl(pages::FactoryArgs& a);  // 21
webui::Control* Create_ListView(pages::FactoryArgs& a);      // 22, 24

// The date of an "InitDate" code relative to today (0/empty today, 1/2 first/last day of the
// week from Monday, 3/4 of the month, 5/6 of the year; other integers today). Raises for a
// non-integer code.
util::DateTime InitDateOf(std::string_view code, const util::DateTime& today);

// Approximate drawn width in pixels of a caption in a font of `points` size (CJK and other wide
// characters one em, others about half an em).
int MeasureTextWidth(std::string_view text, int points);

}  // namespace torvan::controls
