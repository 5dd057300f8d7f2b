#include "webui/renderer.h"

#include <algorithm>

#include "webui/component.h"
#include "webui/control.h"

namespace torvan::webui {

void Renderer::changed(Node& n) {
  if (n.listed_) return;
  n.listed_ = true;
  dirty_.push_back(&n);
}

void Renderer::forget(Node& n) {
  if (!n.listed_) return;
  auto it = std::find(dirty_.begin(), dirty_.end(), &n);
  if (it != dirty_.end()) *it = nullptr;
  n.listed_ = false;
}

void Renderer::destroyed(Control& c, bool emitDestroy) {
  forget(c);
  if (!c.emitted_ || !emitDestroy || closed_) return;
  flush();
  writer_.beginObject();
  writer_.field("op", "destroy");
  writer_.field("id", c.jsId());
  writer_.endObject();
}

void Renderer::ensureEmitted(Control& c) {
  // Called while flushing: render it now; its list entry becomes a no-op.
  c.renderOp(*this);
}

void Renderer::flush() {
  // Nodes may list further nodes while rendering (a parent first); index, not iterators.
  for (std::size_t i = 0; i < dirty_.size(); ++i) {
    Node* n = dirty_[i];
    if (n == nullptr) continue;
    n->listed_ = false;
    if (closed_) continue;
    if (n->emitted_ && n->dirty_ == 0) continue;
    n->renderOp(*this);
  }
  dirty_.clear();
}

JsonWriter& Renderer::beginOp(std::string_view op) {
  flush();
  // A closed renderer still hands out a writer; what is written goes to a scratch buffer.
  writer_.beginObject();
  writer_.field("op", op);
  return writer_;
}

void Renderer::endOp() { writer_.endObject(); }

void Renderer::discard() {
  for (Node* n : dirty_)
    if (n != nullptr) n->listed_ = false;
  dirty_.clear();
  ops_.clear();
  writer_.reset();
}

std::string Renderer::takeOps() {
  flush();
  // An idle session should not keep the list that its largest request needed.
  if (dirty_.capacity() > 32) dirty_.shrink_to_fit();
  if (closed_) {
    ops_.resize(std::min(closedAt_, ops_.size()));
    closedAt_ = 0;
  }
  std::string out;
  out.reserve(ops_.size() + 2);
  out += '[';
  out += ops_;
  out += ']';
  ops_.clear();
  ops_.shrink_to_fit();
  writer_.reset();
  return out;
}

}  // namespace torvan::webui
