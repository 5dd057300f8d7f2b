#pragma once
// Checking an application folder before it is loaded: every page is read with the runtime's own
// page parser, command table and kind table, and each problem is reported with the file and line
// it stands on, so that a maker finds it in the editor instead of in a browser alert (or, worse,
// in a script that silently stops).
//
// Errors are what keeps a page from working as written (a section without its end, a Start record
// that is not 28 fields, a kind code no factory has, an unknown command, a gap in the numbering of
// a script, a button whose script never runs, a control, page, table or field that does not
// exist). Warnings are what may be intended ("@word" texts that name no control, control blocks
// that no list creates).

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace torvan::apploader {

struct Finding {
  std::string file;
  int line = 0;  // 1-based; 0 for the whole file
  bool warning = false;
  std::string message;

  // "FILE:LINE: message", with "warning: " before the message of a warning.
  std::string text() const;
};

// What the pages of a folder may refer to; names compared without regard to letter case.
struct AppNames {
  std::set<std::string> pages;                           // lower-cased page names
  std::set<std::string> controls;                        // lower-cased design names, all pages
  std::map<std::string, std::set<std::string>> tables;   // lower-cased table -> lower-cased fields
};

// Names of a folder: pages/NAME.txt, the design names in them, the tables of tables.sql.
AppNames ReadAppNames(const std::filesystem::path& dir);
// Adds the design names of one page text.
void AddControlNames(std::string_view pageText, AppNames& names);

// The problems of one page text; `file` is the name the findings carry.
std::vector<Finding> CheckPage(const std::string& file, std::string_view text,
                               const AppNames& names);

// Every page of the folder (and the folder's start page "MainPage"), in file-name order.
std::vector<Finding> CheckApplication(const std::filesystem::path& dir);

inline bool HasErrors(const std::vector<Finding>& findings) {
  for (const auto& f : findings)
    if (!f.warning) return true;
  return false;
}

}  // namespace torvan::apploader
