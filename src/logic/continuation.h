#pragma once
// Suspension and resumption of scripts across browser requests: asynchronous loops (the loop
// commands write their state, see flow.cpp), confirmation dialogs and asynchronous copies.

#include <string_view>

#include "logic/run.h"

namespace torvan::logic {

class Host;
struct SessionState;

// The share-list entry holding the number of the copy being made; scripts may read it.
inline constexpr std::string_view kCopyNumberEntry = "VYXMCCN_number";

// Ends copy mode: FrameList (copy settings and any saved script) is cleared and the copy number
// leaves the share list.
void EndCopyMode(SessionState& s);

// For the confirmation form of MyShowMessage: saves the OK and Cancel order lists (as written)
// under the run's key in UserList, sets the dialog key, asks the host for the dialog and
// suspends the run until the dialog answers (Suspension::MessageDlgButton).
void SuspendForConfirmation(Run& run, std::string_view message, std::string_view okList,
                            std::string_view cancelList);

// For the asynchronous form of CopyControl: saves the script and the run state in FrameList's
// <ACopyControlLogical> and <ALogicalExecSet> blocks and suspends the run until the browser
// confirms the copy (Suspension::CopyControlIsOK).
void SuspendForCopy(Run& run);

// "AjaxPageLogical" with PageNameAndControlName = key: the next pass of an asynchronous loop
// (mode 2), only when the key's page is the page shown. A failed run is shown in an alert.
RResult ResumeAjaxPageLogical(Host& host, std::string_view key);

// "MessageDlgButton" with OkOrCancel = "mrOK;" + key or "mrCANCEL;" + key (modes 3 and 4).
RResult ResumeMessageDlgButton(Host& host, std::string_view okOrCancel);

// After the last copy of an asynchronous CopyControl: the interrupted script goes on (mode 8).
// Copy mode ends before its lines run, so that they may start another copy. The result is not
// shown.
RResult ResumeAfterCopy(Host& host);

}  // namespace torvan::logic
