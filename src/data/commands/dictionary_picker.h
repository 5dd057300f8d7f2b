#pragma once
// The dictionary picker as the dictionary command hands it over: rows whose fields are separated
// by "--", the controls that receive the chosen row's fields, the field positions, the page and
// the placement. A host offers the picker through PagesHost::ShowDictionary; the main page
// object forwards to the session's picker window of the dialogs (server/dictionary_dialog.h).

#include <string>
#include <vector>

namespace torvan::datacmds {

struct DictionaryRequest {
  enum class Placement { Keep, Maximized, Centred, AtAnchor };

  std::vector<std::string> rows;
  std::string ControlNameList;  // controls separated by ","
  std::string ReturnNumList;    // field positions separated by ","
  int PageCount = 0;
  Placement placement = Placement::Keep;
  int width = 100, height = 200;  // Centred and AtAnchor
  int left = 0, top = 0;          // AtAnchor: the anchor's position plus the offset
};

}  // namespace torvan::datacmds
