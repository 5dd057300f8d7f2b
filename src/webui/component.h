#pragma once
// The two roots of the control tree: Node (something the browser mirrors, with change bits) and
// Component (something that owns controls, in creation order, with lookup by name).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/text.h"

namespace torvan::webui {

class Control;
class Renderer;
class WebSession;
class Window;

// A browser-mirrored object. Setters set change bits; the renderer turns them into ops.
class Node {
 public:
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  virtual ~Node() = default;

 protected:
  friend class Renderer;
  // Writes this node's op (create/set, or window) for the change bits in `dirty_`.
  virtual void renderOp(Renderer& r) = 0;

  std::uint64_t dirty_ = 0;
  bool listed_ = false;   // in the renderer's list of changed nodes
  bool emitted_ = false;  // the browser has been told it exists
};

// Owner of controls. Owned controls are destroyed with their owner.
class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  std::size_t componentCount() const { return owned_ ? owned_->list.size() : 0; }
  Control& component(std::size_t i) const { return *owned_->list[i]; }
  // The first owned control of that name (ASCII letter case ignored), or null. O(1) on average.
  Control* findComponent(std::string_view name) const;

  // Creates a control of class T owned by this component (window or control).
  template <class T>
  T& create() {
    auto* c = new T(*this);
    adopt(std::unique_ptr<Control>(c));
    return *c;
  }

  // Destroys an owned control together with everything it owns and its child controls.
  void destroyComponent(Control& c);
  void destroyComponents();

  virtual Window& ownerWindow() = 0;

 protected:
  friend class Control;
  void adopt(std::unique_ptr<Control> c);
  void renamed(Control& c, std::string_view oldName);

 private:
  // Keys view the controls' own (shared, immutable) names; hashing and comparing fold the
  // letter case. A key always views the name of the control it maps to.
  using NameIndex = std::unordered_map<std::string_view, Control*, util::FoldHash, util::FoldEq>;
  struct Owned {
    std::vector<std::unique_ptr<Control>> list;
    // Built on the first lookup of a large owner and kept up to date afterwards; small owners
    // scan.
    std::unique_ptr<NameIndex> index;
    // Whether the index ever met a second component of a name it holds. Until then a removed or
    // renamed component leaves no other of its name to look for, which spares the scan of every
    // owned component (removing many controls would otherwise be quadratic).
    bool shadowed = false;
  };
  static constexpr std::size_t kScanLimit = 8;

  // Most controls own nothing: the list and its index exist from the first owned control on.
  std::unique_ptr<Owned> owned_;
};

}  // namespace torvan::webui
