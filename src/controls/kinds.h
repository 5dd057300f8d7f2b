#pragma once
// The kind table: for every kind code the web UI class(es) it becomes, its factory, how its value
// is read, written and cleared, which colours it takes and whether the page font applies. The
// walker's registry, the value functions (values.h) and the font rule (layout.h) all read it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pages/kinds.h"
#include "pages/walker.h"

namespace torvan::pages {
class PagesHost;
}  // namespace torvan::pages

namespace torvan::controls {

using pages::Kind;

// Which of SetMyCreateControlFontColor / SetMyCreateControlBackColor a kind takes.
enum class Colours : std::uint8_t { None, Both, BackOnly };

using FactoryFn = webui::Control* (*)(pages::FactoryArgs&);
// Each value function raises std::runtime_error for a control whose class does not fit its kind.
using ReadFn = std::string (*)(pages::PagesHost&, webui::Control&);
using WriteFn = void (*)(pages::PagesHost&, webui::Control&, const std::string&);
using ClearFn = void (*)(pages::PagesHost&, webui::Control&);

struct KindRow {
  Kind kind;
  std::string_view classes;  // the web UI classes the factory may create, "|" between them
  FactoryFn factory;         // null: built by its own subsystem, or not at all yet
  ReadFn read;               // null: reads as empty text
  WriteFn write;             // null: a written value is dropped
  ClearFn clear;             // null: clearing leaves the control as it is
  Colours colours;
  std::string_view font;     // browser classes that take the page font: "*" all, "" none

  // Whether a created control is of one of the row's classes.
  bool fits(const webui::Control& c) const;
  // Whether a control of this kind and browser class takes the page's font.
  bool takesFont(std::string_view cls) const;
};

// Every row, in code order.
std::span<const KindRow> KindTable();

// The row of a kind code; null for a code without one (a control of that code is never created
// and has no value).
const KindRow* FindKind(std::int64_t code);
inline const KindRow* FindKind(Kind kind) { return FindKind(pages::Code(kind)); }

// The row of the kind a control was created as; null as above.
const KindRow* KindRowOf(const webui::Control& c);

}  // namespace torvan::controls
