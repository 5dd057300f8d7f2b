#pragma once
// Control kinds. A control's kind code is field 3 (ZUVTag) of its Start record; the walker picks
// the factory by it and the control keeps it as its Tag, by which every later step recognises
// the kind. What each kind is (its class, factory and value rules) is the kind table of the
// controls layer (controls/kinds.cpp); this header only names the codes, so that every layer from
// here up can say Kind::ListBox instead of 12.

#include <cstdint>

#include "webui/control.h"

namespace torvan::pages {

enum class Kind : int {
  Edit = 1,
  Picture = 2,         // its picture comes from value commands
  ComboBox = 3,
  Memo = 4,
  DateTime = 5,
  Date = 6,
  Time = 7,
  Label = 8,
  Button = 9,
  ImageButton = 10,
  Grid = 11,
  ListBox = 12,
  LabelledEdit = 13,   // an edit with a caption label to its left
  CheckBox = 14,
  ProgressBar = 15,
  FixedPicture = 17,   // shows the picture its definition names
  RadioButton = 18,
  Panel = 19,
  Frame = 20,
  PageControl = 21,
  ListView = 22,
  LogicHolder = 23,    // a hidden button that only holds a script
  DataListView = 24,   // the list view the list-view commands fill
  NumberEdit = 25,
  PhotoInput = 26,
  Audio = 27,
  MusicButton = 28,
  PictureSlider = 29,
  PushChannel = 30,
  ScrollBox = 31,
  Video = 32,
  Timer = 100,
  LogicHolder300 = 300,  // another code of the logic holder
};

constexpr int Code(Kind kind) { return static_cast<int>(kind); }

// The kind a control was created as (its Tag).
inline Kind KindOf(const webui::Control& c) { return static_cast<Kind>(c.tag()); }

inline bool IsKind(const webui::Control* c, Kind kind) {
  return c != nullptr && KindOf(*c) == kind;
}

// The control as class T when it was created as `kind` and is of that class; null otherwise
// (no control, another kind, or a class that does not fit the kind).
template <class T>
T* AsKind(webui::Control* c, Kind kind) {
  return IsKind(c, kind) ? dynamic_cast<T*>(c) : nullptr;
}

}  // namespace torvan::pages
