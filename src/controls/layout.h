#pragma once
// Layout arithmetic of created controls: centring on the parent, placement relative to a centred
// control, right and bottom margins with their anchors, and grid column widths. Pure functions so
// that the rules can be checked without a session.

#include <string>
#include <string_view>

#include "util/text_list.h"

namespace torvan::controls {

struct Anchors {
  bool left = true;
  bool top = true;
  bool right = false;
  bool bottom = false;
  bool operator==(const Anchors&) const = default;
};

struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Box&) const = default;
};

// (parent width - control width) div 2, truncating toward zero like the designer's integer
// division.
int CentredLeft(int parentWidth, int width);

// Records a centred control in the pass's StandardList: name = new left, name + ".Left" = the
// designed left text as it stands.
void RecordCentred(util::TextList& standardList, std::string_view designName, int newLeft,
                   std::string_view designedLeft);

// Left of a control placed relative to the centred control `relativeTo`: its designed left moved
// by as much as relativeTo moved when it was centred. Unknown or non-integer terms count as 0.
int RelativeLeft(std::string_view designedLeft, const util::TextList& standardList,
                 std::string_view relativeTo);

// Right margin: `marginText` an integer m gives either a stretched width (keepWidth false) or a
// left that keeps the width m pixels before the right edge (keepWidth true, the left anchor is
// dropped); the right anchor is added in both cases. A non-integer margin changes nothing.
void ApplyRightMargin(Box& box, Anchors& anchors, int parentWidth, std::string_view marginText,
                      bool keepWidth);
// The same vertically with the bottom margin and the top anchor.
void ApplyBottomMargin(Box& box, Anchors& anchors, int parentHeight, std::string_view marginText,
                       bool keepHeight);

// Width of a grid column from its width text: "P%" is P percent of the grid width rounded half to
// even (P = 10 when not an integer); otherwise an integer (64 when not one).
int GridColumnWidth(std::string_view widthText, int gridWidth);

// Integer n / d rounded to the nearest, halves to even (d > 0).
long long DivRoundHalfEven(long long n, long long d);

// Whether created controls of this kind take the page's font (the kind table's font column): for
// some kinds it depends on the class the factory chose, given as the browser class name (cls).
bool KindTakesFont(int kind, std::string_view cls);

}  // namespace torvan::controls
