/*
 * Recomputes child bounds in two passes. ResizeChildren first shifts or stretches the undocked
 * children by the change in container size, then hands the same list to DockChildren, which cuts
 * the client area up among the docked ones. Both skip tab sheets and timers.
 */
#include "webui/geometry.h"

#include <algorithm>

#include "webui/control.h"

namespace torvan::webui {
namespace {

// Tab sheets are placed by their page control and timers have no place.
bool TakesPart(const Control& c) { return c.cls() != "tabsheet" && c.cls() != "timer"; }

}  // namespace

void ResizeChildren(const std::vector<Control*>& kids, int oldW, int oldH, int newW, int newH) {
  const int dw = oldW > 0 ? newW - oldW : 0;
  const int dh = oldH > 0 ? newH - oldH : 0;
  if (dw != 0 || dh != 0) {
    // Copies: moving a child can run its own children's rules, never this list's.
    const std::vector<Control*> list = kids;
    for (Control* c : list) {
      if (!TakesPart(*c) || c->align() != Align::None) continue;
      const std::uint8_t a = c->anchors();
      const bool l = a & kAnchorLeft, r = a & kAnchorRight, t = a & kAnchorTop, b = a & kAnchorBottom;
      int x = c->left(), y = c->top(), w = c->width(), h = c->height();
      // Growing from 100 to 140 gives dw = 40: with both anchors a width of 30 becomes 70, right
      // alone shifts by 40, neither shifts by 20, left alone stays.
      if (l && r) w = std::max(0, w + dw);
      else if (r) x += dw;
      else if (!l) x += dw / 2;
      if (t && b) h = std::max(0, h + dh);
      else if (b) y += dh;
      else if (!t) y += dh / 2;
      c->setBounds(x, y, w, h);
    }
  }
  DockChildren(kids, newW, newH);
}

void DockChildren(const std::vector<Control*>& kids, int w, int h) {
  // Edges of the room still free: in 200 × 100, a top child 20 high and a left one 50 wide leave a
  // client child 150 × 80 at (50, 20).
  int l = 0, t = 0, r = w, b = h;
  const std::vector<Control*> list = kids;
  for (Align group : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
    for (Control* c : list) {
      if (!TakesPart(*c) || !c->visible() || c->align() != group) continue;
      switch (group) {
        case Align::Top:
          c->setBounds(l, t, std::max(0, r - l), c->height());
          t += c->height();
          break;
        case Align::Bottom:
          c->setBounds(l, b - c->height(), std::max(0, r - l), c->height());
          b -= c->height();
          break;
        // A drawer lies over the controls beside it instead of taking their room.
        case Align::Left:
          c->setBounds(l, t, c->width(), std::max(0, b - t));
          if (!c->overlays()) l += c->width();
          break;
        case Align::Right:
          c->setBounds(r - c->width(), t, c->width(), std::max(0, b - t));
          if (!c->overlays()) r -= c->width();
          break;
        default:
          // Client children don't reduce the free room, so several of them get the same bounds.
          c->setBounds(l, t, std::max(0, r - l), std::max(0, b - t));
          break;
      }
    }
  }
}

}  // namespace torvan::webui
