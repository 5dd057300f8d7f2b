#pragma once
// The logic commands that act on the user interface: captions, enabling, visibility, colours,
// progress bars, messages and confirmations, values, browser windows, media, list boxes, list
// views, browser script and HTML reports. Bound into the command table by BindUiCommands.
//
// Every value placed inside a JavaScript string literal of a snippet is escaped for that literal
// (JsLiteral), data put into a list view's HTML is escaped for its place there (PlaceValue), an
// address opened in a window must have an allowed scheme (SafeUrl) and the page title is set as
// text; MyAddJS alone sends its text as script.

#include <string_view>

#include "logic/command_table.h"
#include "logic/run.h"

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::webui {
class Control;
}  // namespace torvan::webui

namespace torvan::controls {

// Command: ClearControl(names)
// Arguments: names - design names or "ShareList(...)" entries separated by "," (not substituted)
// Effect: clears each one; a missing control is reported in an alert and the next name follows.
void Cmd_ClearControl(logic::Run& run, std::string_view text);

// Command: SetPageCaption(title)
// Arguments: title - the browser page title (substituted)
// Effect: sets the title of the browser page.
void Cmd_SetPageCaption(logic::Run& run, std::string_view text);

// Command: EnabledButton(names;flag)
// Arguments: names - controls separated by "," (substituted); flag - "1" enables, other disables
// Effect: enables or disables each control; the first missing one fails the command.
void Cmd_EnabledButton(logic::Run& run, std::string_view text);

// Command: VisibleControl(names;flag;positions;sizes)
// Arguments: names - controls separated by ","; flag - "1" shows, other hides; positions - per
//            control "left,top", separated by "|"; sizes - per control "width,height" likewise
//            (all but the flag substituted)
// Effect: shows or hides the controls (the companions "MEL" + name and "MSB" + name of a kind-13
//         edit with them) and moves or resizes them where an integer is given.
void Cmd_VisibleControl(logic::Run& run, std::string_view text);

// Command: SetControlFontColor(names;colour;which)
// Arguments: names - controls separated by ","; colour - decimal 0x00BBGGRR (both substituted);
//            which - "0" (default) text colour, "1" background
// Effect: colours each control; the first missing one fails the command.
void Cmd_SetControlFontColor(logic::Run& run, std::string_view text);

// Command: SetProgressBar(names;maxIsQuery;max;minIsQuery;min)
// Arguments: names - progress bars separated by ","; maxIsQuery / minIsQuery - "1" when the
//            value is an SQL select whose first field gives it; max, min - values (substituted)
// Effect: sets the maximum (100 when not an integer) and the minimum (0 when not an integer).
void Cmd_SetProgressBar(logic::Run& run, std::string_view text);

// Command: MyShowMessage(message;pageFile;height;width;type;okListOrCloseTime;cancelList)
// Arguments: message - the text ("ShareList": the whole share list), substituted twice;
//            pageFile - HTML file of UIPicture for type 1; height, width - dialog size;
//            type - 0 message, 1 HTML page, 2 confirmation, 3 browser alert;
//            okListOrCloseTime - type 0: seconds before the dialog closes itself, type 2: the
//            lines to run after OK; cancelList - type 2: the lines to run after Cancel
// Effect: shows the message; a confirmation stops the script until a button is pressed.
void Cmd_MyShowMessage(logic::Run& run, std::string_view text);

// Command: WriteInfoToControl(target;value)
// Arguments: target - a control or share name; value - the value (both substituted)
// Effect: writes the value into the target.
void Cmd_WriteInfoToControl(logic::Run& run, std::string_view text);

// Command: OpenNewWindow(mode;address)
// Arguments: mode - "0" this window goes to the address, "1" a new window opens it;
//            address - the address (substituted)
// Effect: navigates or opens a browser window.
void Cmd_OpenNewWindow(logic::Run& run, std::string_view text);

// Command: PlayMusic(element;action;source;sourceKind)
// Arguments: element - id of the audio or video element (substituted); action - "0" set source,
//            load and play, "1" load, "2" play, "3" pause, "4" set source; source - file of
//            UIPicture (sourceKind "0") or address (sourceKind "1"), substituted
// Effect: controls the media element in the browser.
void Cmd_PlayMusic(logic::Run& run, std::string_view text);

// Command: DeleteOneListBoxItem(listBox;key;mode)
// Arguments: listBox - the list box; key - substituted; mode - "0" line number from 1, "1" the
//            item text, "2" the item's name, "3" the item's value
// Effect: deletes the first matching item; a missing list box does nothing.
void Cmd_DeleteOneListBoxItem(logic::Run& run, std::string_view text);

// Command: ReadOneListBoxItem(listBox;mode;key;target)
// Arguments: listBox - a kind-12 list box; mode - "0" line number (whole item), "1" value of
//            the item named key, "2" name of the item whose value is key; key - substituted;
//            target - control or share name
// Effect: writes the item found into the target; no match writes nothing.
void Cmd_ReadOneListBoxItem(logic::Run& run, std::string_view text);

// Command: ReadListBoxCount(listBox;target)
// Arguments: listBox - the list box; target - control or share name
// Effect: writes the number of items into the target; a missing list box does nothing.
void Cmd_ReadListBoxCount(logic::Run& run, std::string_view text);

// Command: InsertToListView(listView;kinds;sources;template;columns;perRow;blocks)
// Arguments: listView - a kind-24 list view; kinds - per block "0" lines, "1" SQL select,
//            "2" SQL select with pictures as Base64, "3" memory table "table<c>fields<c>condition",
//            "99" the block template alone; sources - per block; template - HTML file of the
//            public AllUserPath folder or of UIPicture; columns - per block the placeholders
//            ("MT:" and "SL:" forms included) separated by ","; perRow - per block cells per
//            row; blocks - number of blocks (pieces of the other arguments cut at "<p>")
// Effect: appends HTML rows built from the data to the list view; its hint keeps the running
//         item number.
void Cmd_InsertToListView(logic::Run& run, std::string_view text);

// Command: GetControlJSName(name;shareListName)
// Arguments: name - the control; shareListName - share-list entry (both substituted)
// Effect: writes the control's browser element id into share value 2 and the entry.
void Cmd_GetControlJSName(logic::Run& run, std::string_view text);

// Command: MyAddJS(script)
// Arguments: script - the whole text between the parentheses, substituted
// Effect: runs the script in the browser.
void Cmd_MyAddJS(logic::Run& run, std::string_view text);

// Command: SaveListBox(listBox;folder;fileName;message)
// Arguments: all substituted; folder - below the application folder; message - alert afterwards
// Effect: saves the list box's items, one per line, as folder + fileName + ".txt".
void Cmd_SaveListBox(logic::Run& run, std::string_view text);

// Command: CreateReport(reportControl;fileName;send;nextControl)
// Arguments: reportControl - control whose script prepares the data and whose "ReportType",
//            "Data" and "ReportModulename" describe the report; fileName - name in the Report
//            folder (without ".html"); send - "0" sends the file as a download; nextControl -
//            control whose script runs afterwards (substituted, like the first two)
// Effect: builds the HTML report and optionally sends it to the browser.
void Cmd_CreateReport(logic::Run& run, std::string_view text);

// Binds the interface commands into a command table.
void BindUiCommands(logic::CommandTable& table);

// The list-box event handlers (their work is done by the controls layer's bound handlers):
// distributes the columns of the selected item into controls, then runs the list box's logic.
void MyListBoxColDataToCompenont(pages::PagesHost& host, webui::Control& Sender);
// Publishes the selected item as "VYX_LBCI" / "VYX_LBCS", then runs the list box's logic.
void MyListBoxExecLogical(pages::PagesHost& host, webui::Control& Sender);

}  // namespace torvan::controls
