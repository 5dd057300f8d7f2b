#pragma once
// The factories of the control kinds: one per kind code (or group of codes, the kind table of
// kinds.cpp says which), each creating one control of the web UI layer from the Start record and
// the control's properties. Registered into the walker's registry by RegisterControlFactories.

#include <string_view>

#include "pages/walker.h"
#include "util/datetime.h"

namespace torvan::controls {

using pages::Kind;

// Every factory of the kind table under its kind code. Kinds without a factory there (the push
// channel, the timer) are registered by their own subsystems; until then they create nothing.
void RegisterControlFactories(pages::FactoryRegistry& registry);

// Inputs and displays.
webui::Control* Create_Edit(pages::FactoryArgs& a);
webui::Control* Create_NumberEdit(pages::FactoryArgs& a);
webui::Control* Create_ComboBox(pages::FactoryArgs& a);
webui::Control* Create_Memo(pages::FactoryArgs& a);
webui::Control* Create_DateTime(pages::FactoryArgs& a);
webui::Control* Create_Date(pages::FactoryArgs& a);
webui::Control* Create_Time(pages::FactoryArgs& a);
webui::Control* Create_Label(pages::FactoryArgs& a);
webui::Control* Create_Image(pages::FactoryArgs& a);
webui::Control* Create_CheckBox(pages::FactoryArgs& a);
webui::Control* Create_ProgressBar(pages::FactoryArgs& a);
webui::Control* Create_RadioButton(pages::FactoryArgs& a);

// Buttons, grids, lists and containers.
webui::Control* Create_Button(pages::FactoryArgs& a);
webui::Control* Create_ImageButton(pages::FactoryArgs& a);
webui::Control* Create_MusicButton(pages::FactoryArgs& a);
webui::Control* Create_DbGrid(pages::FactoryArgs& a);
webui::Control* Create_ListBox(pages::FactoryArgs& a);
webui::Control* Create_Panel(pages::FactoryArgs& a);
webui::Control* Create_URLFrame(pages::FactoryArgs& a);
webui::Control* Create_TPageControl(pages::FactoryArgs& a);
webui::Control* Create_ListView(pages::FactoryArgs& a);

// The date of an "InitDate" code relative to today (0/empty today, 1/2 first/last day of the
// week from Monday, 3/4 of the month, 5/6 of the year; other integers today). Raises for a
// non-integer code.
util::DateTime InitDateOf(std::string_view code, const util::DateTime& today);

// Approximate drawn width in pixels of a caption in a font of `points` size (CJK and other wide
// characters one em, others about half an em).
int MeasureTextWidth(std::string_view text, int points);

}  // namespace torvan::controls
