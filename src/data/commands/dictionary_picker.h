#pragma once
// The dictionary picker as the dictionary command hands it over: rows whose fields are separated
// by "--", the controls that receive the chosen row's fields, the field positions, the page and
// the placement. A host offers the picker through DictionaryHost (the main page object forwards
// to the session's picker window); DictionaryPicker is a picker window of this library for hosts
// that have no other.

#include <string>
#include <string_view>
#include <vector>

#include "logic/host.h"

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::webui {
class Window;
class TUniListBox;
class TUniPanel;
class WebSession;
}  // namespace torvan::webui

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

class DictionaryHost {
 public:
  virtual ~DictionaryHost() = default;
  // Fills the picker (replacing its rows), places it and shows it.
  virtual void ShowDictionary(const DictionaryRequest& request) = 0;
};

inline DictionaryHost* DictionaryOf(logic::Host& host) {
  return dynamic_cast<DictionaryHost*>(&host);
}

// What a choice does: field b of the row (cut at "--") into each control a of ControlNameList,
// b the a-th entry of ReturnNumList (1 when missing or not a number); then, when the share list
// names "System_RunTime_Use_ControlName", the request that runs that control's script.
void WriteDictionaryChoice(pages::PagesHost& host, const DictionaryRequest& request,
                           std::string_view row);

// A picker window (253 x 328, a list above a "关闭" bar), created on first use in the session.
class DictionaryPicker {
 public:
  explicit DictionaryPicker(pages::PagesHost& host) : host_(host) {}
  void Show(webui::WebSession& session, const DictionaryRequest& request);
  // Choice of the item at index (what a click on the list does); out of range does nothing.
  void Choose(int index);
  void Close();

  webui::Window* window() const { return window_; }
  webui::TUniListBox* list() const { return list_; }
  const DictionaryRequest& request() const { return request_; }

 private:
  pages::PagesHost& host_;
  DictionaryRequest request_;
  webui::Window* window_ = nullptr;
  webui::TUniListBox* list_ = nullptr;
  webui::TUniPanel* closeBar_ = nullptr;
};

}  // namespace torvan::datacmds
