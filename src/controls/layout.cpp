/*
 * Computes control positions, sizes and grid column widths in integers. RecordCentred stores a
 * centred control's new and designed left in a list, and RelativeLeft reads both back to shift a
 * neighbour by the same distance, so recording has to come first. The margin functions change a
 * box and its anchors together.
 */
#include "controls/layout.h"

#include <algorithm>
#include <limits>

#include "controls/kinds.h"
#include "util/text.h"

namespace torvan::controls {

namespace {

// Designs may hold any integer: positions are worked out wide and kept within int, so absurd
// values give absurd but defined positions.
int Clamped(long long v) {
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

}  // namespace

int CentredLeft(int parentWidth, int width) {
  // A control wider than its parent gets a negative left: 100 and 140 give -20.
  return Clamped((static_cast<long long>(parentWidth) - width) / 2);
}

void RecordCentred(util::TextList& standardList, std::string_view designName, int newLeft,
                   std::string_view designedLeft) {
  // setValue deletes a line on an empty value, so an empty designed left is simply not recorded
  // (it reads back as 0 either way).
  standardList.setValue(designName, util::IntToStr(newLeft));
  standardList.setValue(std::string(designName) + ".Left", designedLeft);
}

int RelativeLeft(std::string_view designedLeft, const util::TextList& standardList,
                 std::string_view relativeTo) {
  const int base = util::StrToIntDef(designedLeft, 0);
  const int centred = util::StrToIntDef(standardList.value(relativeTo), 0);
  const int designed = util::StrToIntDef(standardList.value(std::string(relativeTo) + ".Left"), 0);
  // Designed at 50 beside a control that moved from 30 to 120, the result is 50 + 120 - 30 = 140.
  return Clamped(static_cast<long long>(base) + centred - designed);
}

void ApplyRightMargin(Box& box, Anchors& anchors, int parentWidth, std::string_view marginText,
                      bool keepWidth) {
  const auto margin = util::TryStrToInt(marginText);
  // Text that is not a number leaves box and anchors untouched.
  if (!margin) return;
  const int m = static_cast<int>(*margin);
  if (!keepWidth) {
    // With parent 500, left 20 and margin 10 the width becomes 470; a kept width of 100 moves left
    // to 390 instead.
    box.width = Clamped(static_cast<long long>(parentWidth) - box.left - m);
  } else {
    anchors.left = false;
    box.left = Clamped(static_cast<long long>(parentWidth) - box.width - m);
  }
  anchors.right = true;
}

void ApplyBottomMargin(Box& box, Anchors& anchors, int parentHeight, std::string_view marginText,
                       bool keepHeight) {
  const auto margin = util::TryStrToInt(marginText);
  if (!margin) return;
  const int m = static_cast<int>(*margin);
  if (!keepHeight) {
    box.height = Clamped(static_cast<long long>(parentHeight) - box.top - m);
  } else {
    anchors.top = false;
    box.top = Clamped(static_cast<long long>(parentHeight) - m - box.height);
  }
  anchors.bottom = true;
}

// Expects d above 0. 5/2 gives 2 and 7/2 gives 4; -5/2 floors to -3 with remainder 1, a tie on an
// odd quotient, and becomes -2.
long long DivRoundHalfEven(long long n, long long d) {
  long long q = n / d;
  long long r = n % d;
  if (r < 0) {  // floor division, so the remainder is in [0, d)
    r += d;
    --q;
  }
  if (2 * r > d || (2 * r == d && (q % 2 != 0))) ++q;
  return q;
}

int GridColumnWidth(std::string_view widthText, int gridWidth) {
  const auto percent = widthText.find('%');
  if (percent == std::string_view::npos) return util::StrToIntDef(widthText, 64);
  // "25%" of a 300 wide grid is 75.
  const long long p = util::StrToIntDef(widthText.substr(0, percent), 10);
  return static_cast<int>(DivRoundHalfEven(static_cast<long long>(gridWidth) * p, 100));
}

bool KindTakesFont(int kind, std::string_view cls) {
  const KindRow* row = FindKind(kind);
  return row != nullptr && row->takesFont(cls);
}

}  // namespace torvan::controls
