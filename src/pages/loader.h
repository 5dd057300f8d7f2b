#pragma once
// Page loading: reading page definitions (application database or the per-application cache
// files), building a page into a page slot, switching the shown slot, preloading, the public
// window, and the logic commands OpenZUVPage and OpenComputerZUVPage.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "pages/page_definition.h"
#include "pages/page_state.h"

namespace torvan::logic {
class Run;
class CommandTable;
}  // namespace torvan::logic

namespace torvan::webui {
class Control;
class Window;
}  // namespace torvan::webui

namespace torvan::pages {

class PagesHost;

inline constexpr std::string_view kPageTypePage = "Page";
inline constexpr std::string_view kPageTypeFrame = "Frame";

// Page names that would leave the cache folder or name a device are never used in file names.
bool IsCacheablePageName(std::string_view name);
// SystemPath/TEMP/<name>.zuvp for a page, SystemPath/TEMP/Frame.zuvf for the frame; empty when
// the page name is not cacheable.
std::filesystem::path PageCacheFile(std::string_view SystemPath, std::string_view Pagename,
                                    std::string_view PageType);

// The page definition of kind "Page" (by name) or "Frame": from the cache file when VYXMode is 0
// and the file exists, else from the database (written to the cache file when VYXMode is 0 or 1,
// under a temporary name that is then renamed, so no reader sees half a file). A failing remote
// read raises its error; a failing cache write is only logged.
// read(recordText) performs the one-record read of the remote data service.
using RecordReader = std::function<std::string(std::string_view recordText)>;
std::string GetADudiviRevu(const RecordReader& read, std::string_view SystemPath, int VYXMode,
                           std::string_view Pagename, std::string_view PageType);
// The record-operation text that reads a page ("Page") or the frame ("Frame").
std::string PageRecordQuery(std::string_view Pagename, std::string_view PageType);
std::string GetADudiviRevu(PagesHost& host, std::string_view Pagename, std::string_view PageType);

// The five slot containers "MyScrollBox" + n on the main page (hidden, filling it), and the
// three bars (hidden, empty). Both record the controls in host.Pages(). The bars are created
// first, so that the aligned bars take their edges before the slots fill the rest.
// CreateSlotContainers makes the resident slot and records where the others go; each of slots
// 1-4 is made by CreateLateSlot when first asked for (ReturnScrollBox), since most sessions
// never show more than one page.
webui::Control& CreateScrollBoxEx(PagesHost& host, webui::Window& mainForm, int n);
void CreateSlotContainers(PagesHost& host, webui::Window& mainForm);
void CreateBars(PagesHost& host, webui::Window& mainForm);

// Builds the page held in PageFile into OwnerControl under page number MyPageCount. The page's
// load logic is not run here.
void CreateMyWebPage(PagesHost& host, std::string_view MyPageCount, webui::Control& OwnerControl,
                     PageDefinition& PageFile, bool IfPreviewLoadPage);

// Without CopyControlName: destroys every control the container owns. With it: destroys the
// repeated copies CopyControlName + "_VYXRTC" + 1, 2, … of page PageCount up to the first gap.
void DeleteScrollBoxControl(PagesHost& host, webui::Control& ScrollBox, int PageCount,
                            std::string_view CopyControlName);
// Destroys one control with everything inside it, letting the host release what each holds.
void DestroyControlTree(PagesHost& host, webui::Control& control);

// Opens a page in the main area (building it when it is not built in a slot).
void ShowOpenScrollBox(PagesHost& host, std::string_view PageName, bool IfExecLogicalInOpenPage,
                       bool IfForceReloadPage);
// The browser's back button: shows again the page built in the slot whose container has the
// browser id `clientId`, as opening it would (its open logic runs, the page is not rebuilt). An
// unknown or empty slot: nothing.
void ShowSlotPageAgain(PagesHost& host, std::string_view clientId);
// Builds a page without showing it (IfInitTSRPage: into slot 0, the resident page).
void PreviewScrollBox(PagesHost& host, std::string_view PageName, bool IfInitTSRPage);

// The "$('title').html('…');" line for a page title.
std::string TitleScript(std::string_view title);

// The logic command OpenZUVPage (documented at its definition).
void Cmd_OpenZUVPage(logic::Run& run, std::string_view text);

// The logic command OpenComputerZUVPage (documented at its definition).
void Cmd_OpenComputerZUVPage(logic::Run& run, std::string_view text);

// Binds OpenZUVPage, OpenComputerZUVPage and ExecMenu into the command table.
void BindPageCommands(logic::CommandTable& table);

// The PagesHost behind a run (the main page object), or null when the run's host has no pages.
PagesHost* PagesOf(logic::Run& run);
// The same, failing the run with "not available" when there is none.
PagesHost* PagesOrFail(logic::Run& run);

}  // namespace torvan::pages
