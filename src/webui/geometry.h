#pragma once
// Geometry rules the server keeps in step with the browser: when a container's size changes its
// anchored children move or stretch by the difference, and docked children (alTop … alClient)
// fill its edges in creation order, group by group, as the browser lays them out.

#include <vector>

namespace torvan::webui {

class Control;

// Children of a container that went from oldW × oldH to newW × newH. A side of size 0 before is
// no reference: nothing moves along it.
void ResizeChildren(const std::vector<Control*>& kids, int oldW, int oldH, int newW, int newH);
// Places the visible docked children in a client area of w × h.
void DockChildren(const std::vector<Control*>& kids, int w, int h);

}  // namespace torvan::webui
