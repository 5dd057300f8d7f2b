#include "webui/component.h"

#include <algorithm>

#include "util/text.h"
#include "webui/control.h"

namespace torvan::webui {

namespace {
std::string Key(std::string_view name) { return util::LowerCase(name); }
}  // namespace

Component::~Component() = default;

Control* Component::findComponent(std::string_view name) const {
  if (owned_.size() <= kScanLimit && !index_) {
    for (const auto& c : owned_)
      if (util::SameText(c->name(), name)) return c.get();
    return nullptr;
  }
  if (!index_) {
    index_ = std::make_unique<NameIndex>();
    index_->reserve(owned_.size());
    for (const auto& c : owned_)
      if (!c->name().empty() && !index_->emplace(Key(c->name()), c.get()).second) shadowed_ = true;
  }
  auto it = index_->find(name);
  return it == index_->end() ? nullptr : it->second;
}

void Component::adopt(std::unique_ptr<Control> c) {
  if (index_ && !c->name().empty() && !index_->emplace(Key(c->name()), c.get()).second)
    shadowed_ = true;
  owned_.push_back(std::move(c));
}

void Component::renamed(Control& c, std::string_view oldName) {
  if (!index_) return;
  if (!oldName.empty()) {
    auto it = index_->find(oldName);
    if (it != index_->end() && it->second == &c) {
      index_->erase(it);
      // Another component of the old name (first in creation order) takes the slot back.
      if (shadowed_) {
        for (const auto& o : owned_)
          if (o.get() != &c && util::SameText(o->name(), oldName)) {
            index_->emplace(Key(oldName), o.get());
            break;
          }
      }
    }
  }
  if (!c.name().empty()) {
    auto [it, inserted] = index_->emplace(Key(c.name()), &c);
    if (!inserted) {
      shadowed_ = true;
      // Keep the first in creation order.
      auto pos = [&](Control* x) {
        return std::find_if(owned_.begin(), owned_.end(),
                            [x](const auto& p) { return p.get() == x; });
      };
      if (pos(&c) < pos(it->second)) it->second = &c;
    }
  }
}

void Component::destroyComponent(Control& c) {
  auto it = std::find_if(owned_.begin(), owned_.end(), [&](const auto& p) { return p.get() == &c; });
  if (it == owned_.end()) return;
  std::unique_ptr<Control> doomed = std::move(*it);
  owned_.erase(it);
  if (index_ && !doomed->name().empty()) {
    auto ix = index_->find(std::string_view(doomed->name()));
    if (ix != index_->end() && ix->second == doomed.get()) {
      index_->erase(ix);
      if (shadowed_) {
        for (const auto& o : owned_)
          if (util::SameText(o->name(), doomed->name())) {
            index_->emplace(Key(o->name()), o.get());
            break;
          }
      }
    }
  }
  doomed.reset();
}

void Component::destroyComponents() {
  while (!owned_.empty()) destroyComponent(*owned_.back());
}

}  // namespace torvan::webui
