#pragma once
// Helpers shared by the data-command and record-form files (not part of the library's interface).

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
}  // namespace torvan::webui

namespace torvan::datacmds::detail {

using pages::PagesOrFail;

// Substitution of a text that goes to the data server as SQL: every inserted value has its single
// quotes doubled.
std::string SqlSubstitute(pages::PagesHost& host, int pageCount, std::string_view text);
inline std::string SqlArg(logic::Run& run, pages::PagesHost& host, int n) {
  return SqlSubstitute(host, run.PageCount(), run.Arg(n));
}

// The names of a "," list, in order, up to the first empty piece.
inline std::vector<std::string> NameList(std::string_view names) { return util::GetItems(names, ","); }

// The live control a name addresses on a page, or null.
webui::Control* FindControl(pages::PagesHost& host, std::string_view name, int pageCount);

// Reads a file of the application folder and deletes it: the way pictures travel from controls
// into byte streams. Empty when the path is empty, outside the folder or the file is missing.
std::string TakeFileBytes(pages::PagesHost& host, std::string_view relative);

// The byte stream of a picture control (kind 2) whose hint names its file extension: written to a
// temporary file, read back and the file deleted. Empty for a missing control or an empty hint.
std::string PictureStream(pages::PagesHost& host, std::string_view controlName, int pageCount);

}  // namespace torvan::datacmds::detail
