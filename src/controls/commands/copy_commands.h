#pragma once
// Repeated controls: CopyControl lays copies of a designed control (a single control, a panel with
// its contents or a page control with its sheets) out in a grid below and beside it, fed from the
// records of a memory table, all at once or one per browser round trip; DeleteControl removes
// controls and copies again. The copy-mode values these keep in FrameList make the factories
// name, place and fill each copy (create_info.h).

#include <string_view>

#include "logic/command_table.h"
#include "logic/run.h"

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::controls {

// The failure of a CopyControl whose sixth argument is neither "0" nor "1".
inline constexpr std::string_view kBadCopyMode = "CopyControl: 第6个参数(异步)只能是 0 或 1";

// Command: CopyControl(source;type;gaps;perRow;max;async;perCopy;final;table;mapping)
// Arguments: source - design name of the control to repeat; type - "0" one control, "1" a panel
//            with its contents, "2" a page control with its sheets; gaps - "h,v" in pixels (1
//            each when not an integer); perRow - items per row (1 when not an integer or below
//            1); max - number of copies ("0" when not an integer; with a memory table "0" means
//            one item per record); async - "0" all copies now, "1" one per browser round trip;
//            perCopy, final - controls whose scripts run after each copy and after the last;
//            table - memory table feeding the copies; mapping - "control<c>field" entries
//            separated by "<p>" (all but type and async substituted)
// Effect: the source shows the first record and copies 1 … max the following ones, item k at
//         column k mod perRow and row k div perRow; earlier copies of the source are removed
//         first. An empty table hides the source. The asynchronous form suspends the script,
//         which goes on after the last copy; with fewer than one copy to make it goes on at once.
void Cmd_CopyControl(logic::Run& run, std::string_view text);

// Command: DeleteControl(mode;names)
// Arguments: mode - "0" the controls named (a "," list), "1" the copies of the source named,
//            "2" every control of the page; names - substituted
// Effect: destroys the controls with what they contain (a grid's own dataset with it); missing
//         controls and other modes do nothing.
void Cmd_DeleteControl(logic::Run& run, std::string_view text);

// The browser's "CopyControlIsOK": makes the next copy of an asynchronous CopyControl and asks
// for the one after it; after the last copy the interrupted script goes on. Outside copy mode (a
// late confirmation after the copy ended or the page changed) it does nothing. Errors (the
// source is gone, a value is not an integer) end copy mode and are raised to the caller.
void ContinueCopyControl(pages::PagesHost& host);

// Binds CopyControl and DeleteControl into a command table.
void BindCopyCommands(logic::CommandTable& table);

}  // namespace torvan::controls
