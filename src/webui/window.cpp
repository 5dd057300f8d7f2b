/*
 * Keeps a window's state and turns its changes into browser operations. Most setters ignore an
 * equal value; a new one is stored, marked in dirty_ and, unless listed_ is set, reported to the
 * session's renderer. renderOp later writes one JSON object, complete the first time and
 * afterwards limited to the marked fields, then clears the marks. Closing bypasses this path and
 * writes its own op at once.
 */
#include "webui/window.h"

#include "webui/control.h"
#include "webui/geometry.h"
#include "webui/json_writer.h"
#include "webui/renderer.h"
#include "webui/session.h"

namespace torvan::webui {

Window::Window(WebSession& s, std::string id, std::string jsName, bool main)
    : session_(&s), id_(std::move(id)), jsName_(std::move(jsName)), main_(main), visible_(main) {
  s.renderer().changed(*this);
}

Window::~Window() { destroyComponents(); }

void Window::changed(std::uint64_t bit) {
  dirty_ |= bit;
  if (!listed_) session_->renderer().changed(*this);
}

void Window::setCaption(std::string c) {
  if (c == caption_) return;
  caption_ = std::move(c);
  changed(kCaption);
}
void Window::setWidth(int w) {
  if (w == width_) return;
  const int old = width_;
  width_ = w;
  changed(kWidth);
  // The new width is already stored, so the children see old and new sizes that differ in width
  // alone.
  ResizeChildren(children_, old, height_, width_, height_);
}
void Window::setHeight(int h) {
  if (h == height_) return;
  const int old = height_;
  height_ = h;
  changed(kHeight);
  ResizeChildren(children_, width_, old, width_, height_);
}
void Window::setColor(Color c) {
  if (c == color_) return;
  color_ = c;
  changed(kColor);
}
void Window::setClosable(bool c) {
  if (c == closable_) return;
  closable_ = c;
  changed(kClosable);
}

void Window::showModal() {
  // Showing again also brings it to the front, so the op is sent even when already visible.
  visible_ = true;
  changed(kVisible);
}

void Window::close() {
  if (main_) return;
  visible_ = false;
  // closeWindow carries the hiding, so a visible mark left by showModal is dropped. A window not
  // yet rendered needs no op: its first full render sends visible as false.
  dirty_ &= ~std::uint64_t{kVisible};
  if (!emitted_) return;
  session_->renderer().beginOp("closeWindow").field("w", id_);
  session_->renderer().endOp();
}

void Window::renderOp(Renderer& r) {
  JsonWriter& w = r.writer();
  const bool all = !emitted_;
  emitted_ = true;
  w.beginObject();
  w.field("op", "window");
  w.field("w", id_);
  if (all) {
    w.field("jsName", jsName_);
    w.field("main", main_);
    w.field("modal", !main_);
  }
  if (all || (dirty_ & kCaption)) w.field("caption", caption_);
  if (all || (dirty_ & kWidth)) w.field("width", width_);
  if (all || (dirty_ & kHeight)) w.field("height", height_);
  if (all || (dirty_ & kColor)) {
    std::string css = ColorToCss(color_);
    w.key("color");
    if (css.empty()) w.null(); else w.value(css);
  }
  if (all || (dirty_ & kVisible)) w.field("visible", visible_);
  if (all || (dirty_ & kClosable)) w.field("closable", closable_);
  w.endObject();
  dirty_ = 0;
}

}  // namespace torvan::webui
