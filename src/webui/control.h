#pragma once
// Control: the base of every control class. Owner and parent, name, Tag, geometry, anchors,
// alignment, font, colour, hint, cursor, client events, screen mask and server event handlers.
// Setters only record what changed; the renderer encodes it.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webui/component.h"
#include "webui/event.h"
#include "webui/json_writer.h"
#include "webui/shared_value.h"
#include "webui/types.h"

namespace torvan::webui {

// One row of a class's property table: its change bit, its name in the browser protocol
// (docs/webui-protocol.md) and the function that writes its value after that name.
template <class C>
struct PropRow {
  int bit;
  std::string_view name;
  void (*write)(JsonWriter&, const C&);
  // Null: every create op carries the property; otherwise only when this answers true.
  bool (*inCreate)(const C&) = nullptr;
};

// A table lists the class's change bits 0..count-1 in order, each once and named: the order of
// the rows is the order of the properties in the output. (Whether a writer is set cannot be asked
// at compile time under the sanitizers; every row is written by the create op of each class in
// the renderer tests.)
template <class C, std::size_t N>
constexpr bool RowsInBitOrder(const PropRow<C> (&rows)[N], int count) {
  if (static_cast<int>(N) != count) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (rows[i].bit != static_cast<int>(i) || rows[i].name.empty()) return false;
  return true;
}

// Client event lines as name and function text, in the order added.
using ClientEventList = std::vector<std::pair<std::string, std::string>>;
struct ClientEventsHash {
  std::size_t operator()(const ClientEventList& l) const;
};

class Control : public Node, public Component {
 public:
  ~Control() override;

  // Class name of the browser side ("edit", "button", …) and of the server side ("TUniEdit").
  virtual std::string_view cls() const = 0;
  virtual std::string_view className() const = 0;
  // Whether the control is of the given server class (or derives from it).
  virtual bool isClass(std::string_view name) const { return name == className(); }

  WebSession& session() const;
  Window& window() const { return *window_; }
  Component& owner() const { return *owner_; }
  Window& ownerWindow() override { return *window_; }

  // The browser element id: "vx" + number.
  std::string jsId() const;
  std::uint32_t number() const { return number_; }

  Control* parent() const { return parent_; }
  // Null places the control in its window's client area.
  void setParent(Control* p);
  const std::vector<Control*>& children() const;

  const std::string& name() const { return common_->name.get(); }
  void setName(std::string name);
  std::int64_t tag() const { return tag_; }
  void setTag(std::int64_t t) { tag_ = t; }

  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void setLeft(int v);
  void setTop(int v);
  void setWidth(int v);
  void setHeight(int v);
  void setBounds(int l, int t, int w, int h);

  bool visible() const { return visible_; }
  void setVisible(bool v);
  bool enabled() const { return enabled_; }
  void setEnabled(bool v);

  std::uint8_t anchors() const { return anchors_; }
  void setAnchors(std::uint8_t a);
  Align align() const { return align_; }
  void setAlign(Align a);

  const Font& font() const;
  void setFont(const Font& f);
  void setFontName(std::string name);
  void setFontSize(int size);
  void setFontColor(Color c);
  void setFontStyle(std::uint8_t style);
  void setFontCharset(int cs);

  Color color() const { return color_; }
  void setColor(Color c);

  const std::string& hint() const;
  void setHint(std::string h);
  const std::string& cursor() const;
  void setCursor(std::string c);  // CSS cursor name ("pointer" for the hand cursor)
  const std::string& css() const;
  void setCss(std::string css);
  const std::string& styleClass() const;
  void setStyleClass(std::string c);

  // Client event lines "name=function text", in the order added.
  const ClientEventList& clientEvents() const { return common_->clientEvents.get(); }
  void addClientEvent(std::string_view line);
  void addClientEvent(std::string name, std::string code);
  void clearClientEvents();

  const ScreenMask& mask() const;
  void setMask(const ScreenMask& m);
  void setMaskEnabled(bool v);
  void setMaskText(std::string t);
  void setMaskShowMessage(bool v);
  void setMaskWaitData(bool v);

  // True for a side bar docked over its neighbours (a drawer) rather than beside them.
  virtual bool overlays() const { return false; }

  // Server-side handler of a browser event ("click", "change", "select", "enter", …). Only
  // events with a handler are sent by the browser. An empty handler removes it.
  void on(std::string event, EventHandler handler);
  bool handles(std::string_view event) const;

  // Destroys this control (through its owner). The reference is invalid afterwards.
  void destroy() { owner_->destroyComponent(*this); }

  // Runs the handler of `event` (the session calls it for browser events; tests may too).
  void fire(EventArgs& args);

  // Applies a value the browser reports, without recording a change. False: unknown property.
  virtual bool applyClientValue(std::string_view prop, const nlohmann::json& value);

  // The property table of the properties every control has (control.cpp).
  static std::span<const PropRow<Control>> commonProps();

 protected:
  explicit Control(Component& owner);

  // The mask of a class's own change bit `B`, an enumerator of the class's `Bit` enum, which
  // ends with kBitCount. Mask bits 0..kOwnBit-1 are the common properties.
  static constexpr int kOwnBit = 24;
  template <auto B>
  static constexpr std::uint64_t own() {
    using Bits = decltype(B);
    static_assert(0 <= B && B < Bits::kBitCount, "not a change bit of this class");
    static_assert(kOwnBit + Bits::kBitCount <= 64, "more change bits than one mask holds");
    return std::uint64_t{1} << (kOwnBit + B);
  }
  void changed(std::uint64_t bit);
  template <class T, class V>
  void setProp(T& field, V&& v, std::uint64_t bit) {
    if (field == v) return;
    field = std::forward<V>(v);
    changed(bit);
  }
  // Writes the class's own properties selected by `mask` (every one for a create op).
  virtual void writeOwnProps(JsonWriter& w, std::uint64_t mask) const;
  // Writes the rows of `rows` whose bits (counted from mask bit `first`) are set in `mask`.
  template <class C>
  static void writeRows(JsonWriter& w, std::uint64_t mask, int first, const C& c,
                        std::span<const PropRow<C>> rows) {
    const bool create = mask == kCreateMask;
    for (const PropRow<C>& row : rows) {
      if ((mask & (std::uint64_t{1} << (first + row.bit))) == 0) continue;
      if (create && row.inCreate != nullptr && !row.inCreate(c)) continue;
      w.key(row.name);
      row.write(w, c);
    }
  }
  // Runs before the handler of a control event (e.g. a check box toggles, a tab changes).
  virtual void beforeEvent(EventArgs&) {}

 private:
  friend class Renderer;
  friend class WebSession;
  friend class Component;
  // A create op writes every property: its mask has every bit set.
  static constexpr std::uint64_t kCreateMask = ~std::uint64_t{0};
  // The common change bits, in the order of commonProps().
  enum CommonBit : int {
    kParent, kName, kLeft, kTop, kWidth, kHeight, kVisible, kEnabled, kAnchors, kAlign, kFont,
    kColor, kHint, kCursor, kCss, kStyleClass, kEvents, kClientEvents, kMask, kCommonBitCount
  };
  static_assert(kCommonBitCount <= kOwnBit, "common bits overlap the classes' own bits");
  static constexpr std::uint64_t common(CommonBit b) { return std::uint64_t{1} << b; }
  // The properties a page gives its controls alike in every session (their name, texts, font and
  // client events): one block shared by the controls of equal values. A setter changes the
  // control's own copy; rendering the control shares it again.
  struct Common {
    SharedText name, cursor, hint, css, styleClass;
    Shared<Font, FontHash> font;
    Shared<ClientEventList, ClientEventsHash> clientEvents;
    ScreenMask mask;
    bool operator==(const Common&) const = default;
  };
  struct CommonHash {
    std::size_t operator()(const Common& c) const;
  };
  // Event names are few ("click", "change", …): shared like the other texts. A list node per
  // handler, in the order added: most controls have none or one.
  using Handlers = std::forward_list<std::pair<SharedText, EventHandler>>;

  void renderOp(Renderer& r) override;
  void writeProps(JsonWriter& w, std::uint64_t mask) const;
  void removeChild(Control* c);
  void moveToWindow(Window* w);
  // Lays out the docked children of this control's parent (or window) again.
  void redockParent();

  Component* owner_;
  Window* window_;
  Control* parent_ = nullptr;
  std::unique_ptr<std::vector<Control*>> children_;  // null until the first child
  Shared<Common, CommonHash> common_;
  Handlers handlers_;
  std::int64_t tag_ = 0;
  std::uint32_t number_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  Color color_ = kDefaultColor;
  bool visible_ = true;
  bool enabled_ = true;
  bool dying_ = false;
  std::uint8_t anchors_ = kDefaultAnchors;
  Align align_ = Align::None;
};

}  // namespace torvan::webui
