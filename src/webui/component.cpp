#include "webui/component.h"

#include <algorithm>

#include "util/text.h"
#include "webui/control.h"

namespace torvan::webui {

namespace {
bool LessText(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(util::AsciiLower(x)) <
           static_cast<unsigned char>(util::AsciiLower(y));
  });
}
// Where `name` is or would go. `renamed` (if any) is still sorted under `oldName`.
std::vector<Control*>::iterator Position(std::vector<Control*>& index, std::string_view name,
                                         const Control* renamed = nullptr,
                                         std::string_view oldName = {}) {
  return std::lower_bound(index.begin(), index.end(), name, [&](Control* c, std::string_view n) {
    return LessText(c == renamed ? oldName : std::string_view(c->name()), n);
  });
}
// Adds `c` unless a control of its name is there already; false when one was.
bool Insert(std::vector<Control*>& index, Control* c) {
  auto it = Position(index, c->name());
  if (it != index.end() && util::SameText((*it)->name(), c->name())) return false;
  index.insert(it, c);
  return true;
}
}  // namespace

Component::~Component() = default;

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
      if (!c->name().empty() && !Insert(*o.index, c.get())) o.shadowed = true;
  }
  auto it = Position(*o.index, name);
  return it != o.index->end() && util::SameText((*it)->name(), name) ? *it : nullptr;
}

void Component::adopt(std::unique_ptr<Control> c) {
  if (!owned_) owned_ = std::make_unique<Owned>();
  Owned& o = *owned_;
  if (o.index && !c->name().empty() && !Insert(*o.index, c.get())) o.shadowed = true;
  o.list.push_back(std::move(c));
}

void Component::renamed(Control& c, std::string_view oldName) {
  if (!owned_ || !owned_->index) return;
  Owned& o = *owned_;
  NameIndex& index = *o.index;
  if (!oldName.empty()) {
    auto it = Position(index, oldName, &c, oldName);
    if (it != index.end() && *it == &c) {
      index.erase(it);
      // Another component of the old name (first in creation order) takes the slot back.
      if (o.shadowed) {
        for (const auto& other : o.list)
          if (other.get() != &c && util::SameText(other->name(), oldName)) {
            Insert(index, other.get());
            break;
          }
      }
    }
  }
  if (!c.name().empty()) {
    auto it = Position(index, c.name());
    if (it == index.end() || !util::SameText((*it)->name(), c.name())) {
      index.insert(it, &c);
      return;
    }
    o.shadowed = true;
    // Keep the first in creation order.
    auto pos = [&](Control* x) {
      return std::find_if(o.list.begin(), o.list.end(), [x](const auto& p) { return p.get() == x; });
    };
    if (pos(&c) < pos(*it)) *it = &c;
  }
}

void Component::destroyComponent(Control& c) {
  if (!owned_) return;
  Owned& o = *owned_;
  auto it = std::find_if(o.list.begin(), o.list.end(), [&](const auto& p) { return p.get() == &c; });
  if (it == o.list.end()) return;
  std::unique_ptr<Control> doomed = std::move(*it);
  o.list.erase(it);
  if (o.index && !doomed->name().empty()) {
    auto ix = Position(*o.index, doomed->name());
    if (ix != o.index->end() && *ix == doomed.get()) {
      o.index->erase(ix);
      if (o.shadowed) {
        for (const auto& other : o.list)
          if (util::SameText(other->name(), doomed->name())) {
            Insert(*o.index, other.get());
            break;
          }
      }
    }
  }
  doomed.reset();
}

void Component::destroyComponents() {
  while (owned_ && !owned_->list.empty()) destroyComponent(*owned_->list.back());
}

}  // namespace torvan::webui
