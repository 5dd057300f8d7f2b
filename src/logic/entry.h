#pragma once
// Entry points of control events: the click of a button and the event of any other control with
// logic. Both write share values 2 and 4 and run the control's script in mode 0; a failed run is
// shown in a browser alert.

#include <string>
#include <string_view>

#include "logic/run.h"

namespace torvan::logic {

class Host;

// GetDesignControlName: design name and page number of a run-time name ("Edit1_VYXRTC3_2" gives
// "Edit1_VYXRTC3" and 2). Share names and "VYXabs" names are their own design name and leave
// pageCount as given.
void GetDesignControlName(std::string_view runtimeName, std::string& designName, int& pageCount);

// Buttons: the built-in action of "Exec" (1-4 record forms, 10 the share-value window), then the
// script when "ExecLogical" is exactly "OnlyLogical". Returns the script's result ({true, ""} when
// none ran).
RResult MyButtonOnNormalClick(Host& host, std::string_view runtimeName);

// Images, check boxes, list boxes, edits on Enter, picture buttons: runs the control's script.
RResult MyExecControlLogical(Host& host, std::string_view runtimeName);

}  // namespace torvan::logic
