#pragma once
// Helpers shared by the interface commands and the auxiliary windows: name lists and whole-file
// writes (paths and reads: util/paths.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/run.h"
#include "pages/loader.h"
#include "pages/pages_host.h"
#include "util/items.h"

namespace torvan::webui {
class Control;
class WebSession;
}  // namespace torvan::webui

namespace torvan::controls::detail {

inline constexpr std::string_view kNoControl = "没有找到进行此操作的控件";
inline constexpr std::string_view kNoTarget = "没有找到数据存放控件";

using pages::PagesOrFail;

// The names of a "," list, in order, up to the first empty piece.
inline std::vector<std::string> NameList(std::string_view names) { return util::GetItems(names, ","); }

// The live control a script names on the run's page, or null.
webui::Control* FindOnPage(pages::PagesHost& host, logic::Run& run, std::string_view name);

// The browser session of a page (through its container), or null when the page is not built.
webui::WebSession* WebSessionOf(pages::PagesHost& host, int page);

// Writes the bytes; raises std::runtime_error when the file cannot be written.
void WriteFileBytes(const std::string& path, std::string_view bytes);

// The lines of a list each followed by CR LF, in the server's 8-bit code page.
std::string AnsiLinesText(const std::vector<std::string>& lines);

}  // namespace torvan::controls::detail
