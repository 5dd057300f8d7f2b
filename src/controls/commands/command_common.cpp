/*
 * Looks up controls and sessions through the page tables, and turns text into bytes for files. The
 * lookups report absence as null, while a failed write raises an exception.
 */
#include "controls/commands/command_common.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "pages/loader.h"
#include "pages/names.h"
#include "util/codepage.h"
#include "util/items.h"
#include "util/new_file.h"
#include "webui/control.h"

namespace torvan::controls::detail {

webui::Control* FindOnPage(pages::PagesHost& host, logic::Run& run, std::string_view name) {
  return pages::ReturnCreateControl(host.Pages(), name, run.PageCount());
}

webui::WebSession* WebSessionOf(pages::PagesHost& host, int page) {
  webui::Control* box = pages::ReturnScrollBox(host.Pages(), page);
  // The session is reached through the page's container, so without a container there is none to
  // give.
  return box == nullptr ? nullptr : &box->session();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  // Opening truncates: the former contents are gone even if the write then fails.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(util::WriteFailure("cannot create", path, std::strerror(errno)).error);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Most of a short file reaches the disk only when it is closed: a full disk shows there.
  out.close();
  if (!out) throw std::runtime_error(util::WriteFailure("cannot write", path, std::strerror(errno)).error);
}

std::string AnsiLinesText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  // Converted once, after joining; an empty list gives empty text.
  return util::ToAnsi(text);
}

}  // namespace torvan::controls::detail
