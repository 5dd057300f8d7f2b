/*
 * Keeps owned controls in creation order and finds them by name, scanning small owners and using
 * an index for larger ones. Once the index exists, adding, renaming and destroying each keep it in
 * step with the list. When several controls share a name, the first in creation order holds it.
 */
#include "webui/component.h"

#include <algorithm>

#include "util/text.h"
#include "webui/control.h"

namespace torvan::webui {

// Defined here because deleting the owned controls needs the full Control type, which the header
// only declares.
Component::~Component() = default;

// Though const, a lookup may build the index, so threads sharing an owner must treat it as a
// write. Once built, the index stays in use even if the list shrinks to 8 or fewer.
Control* Component::findComponent(std::string_view name) const {
  if (!owned_) return nullptr;
  Owned& o = *owned_;
  if (o.list.size() <= kScanLimit && !o.index) {
    for (const auto& c : o.list)
      if (util::SameText(c->name(), name)) return c.get();
    return nullptr;
  }
  if (!o.index) {
    o.index = std::make_unique<NameIndex>();
    o.index->reserve(o.list.size());
    for (const auto& c : o.list)
      if (!c->name().empty() && !o.index->emplace(c->name(), c.get()).second)
        o.shadowed = true;
  }
  auto it = o.index->find(name);
  return it == o.index->end() ? nullptr : it->second;
}

void Component::adopt(std::unique_ptr<Control> c) {
  if (!owned_) owned_ = std::make_unique<Owned>();
  Owned& o = *owned_;
  if (o.index && !c->name().empty() && !o.index->emplace(c->name(), c.get()).second)
    o.shadowed = true;
  o.list.push_back(std::move(c));
}

// Call it when the control already has its new name but the old name's characters still exist,
// since the old key views them.
void Component::renamed(Control& c, std::string_view oldName) {
  if (!owned_ || !owned_->index) return;
  Owned& o = *owned_;
  NameIndex& index = *o.index;
  if (!oldName.empty()) {
    auto it = index.find(oldName);
    if (it != index.end() && it->second == &c) {
      index.erase(it);
      // Another component of the old name (first in creation order) takes the slot back.
      if (o.shadowed) {
        for (const auto& other : o.list)
          if (other.get() != &c && util::SameText(other->name(), oldName)) {
            index.emplace(other->name(), other.get());
            break;
          }
      }
    }
  }
  if (!c.name().empty()) {
    auto [it, inserted] = index.emplace(c.name(), &c);
    if (!inserted) {
      o.shadowed = true;
      // Keep the first in creation order.
      auto pos = [&](Control* x) {
        return std::find_if(o.list.begin(), o.list.end(),
                            [x](const auto& p) { return p.get() == x; });
      };
      if (pos(&c) < pos(it->second)) {
        // Erased and inserted anew, because assigning only the value would leave a key that views
        // the other control's name.
        index.erase(it);
        index.emplace(c.name(), &c);
      }
    }
  }
}

void Component::destroyComponent(Control& c) {
  if (!owned_) return;
  Owned& o = *owned_;
  auto it = std::find_if(o.list.begin(), o.list.end(), [&](const auto& p) { return p.get() == &c; });
  if (it == o.list.end()) return;
  // Out of the list but still alive, because the index key erased below views its name.
  std::unique_ptr<Control> doomed = std::move(*it);
  o.list.erase(it);
  if (o.index && !doomed->name().empty()) {
    auto ix = o.index->find(std::string_view(doomed->name()));
    if (ix != o.index->end() && ix->second == doomed.get()) {
      o.index->erase(ix);
      if (o.shadowed) {
        for (const auto& other : o.list)
          if (util::SameText(other->name(), doomed->name())) {
            o.index->emplace(other->name(), other.get());
            break;
          }
      }
    }
  }
  // Destroyed last, when neither the list nor the index leads to it.
  doomed.reset();
}

void Component::destroyComponents() {
  while (owned_ && !owned_->list.empty()) destroyComponent(*owned_->list.back());
}

}  // namespace torvan::webui
