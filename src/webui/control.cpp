/*
 * Keeps a control's place in the tree of parents and windows, its common properties and its server
 * event handlers, and writes them out as create and set operations. A setter compares the new
 * value with the old one, stores it and sets a bit in dirty_; changed() then enters the control
 * with the session's renderer. The first renderOp() writes a create op with the full property set,
 * later ones only the dirty bits, through the rows of commonProps(). Texts, font and client events
 * live in a block shared between controls, so they are changed through common_.edit().
 */
#include "webui/control.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "util/text.h"
#include "webui/geometry.h"
#include "webui/json_writer.h"
#include "webui/renderer.h"
#include "webui/session.h"
#include "webui/window.h"

namespace torvan::webui {

namespace {

// Style bits go out as four booleans: kFontBold | kFontItalic gives bold and italic true,
// underline and strike false. The charset is not written and stays on the server.
void WriteFont(JsonWriter& w, const Font& f) {
  w.beginObject();
  w.field("name", f.name);
  w.field("size", f.size);
  w.key("color").value(ColorToCss(f.color));
  w.field("bold", (f.style & kFontBold) != 0);
  w.field("italic", (f.style & kFontItalic) != 0);
  w.field("underline", (f.style & kFontUnderline) != 0);
  w.field("strike", (f.style & kFontStrike) != 0);
  w.endObject();
}
}  // namespace

void WriteFontJson(JsonWriter& w, const Font& f) { WriteFont(w, f); }

// Of the mask only the text and the enabled flag are hashed; masks that differ in showMessage or
// waitData alone hash alike and are told apart by operator==.
std::size_t Control::CommonHash::operator()(const Common& c) const {
  // The parts are shared blocks themselves: equal parts are the same block.
  std::size_t h = std::hash<std::string>{}(c.mask.text) + c.mask.enabled;
  for (std::size_t id : {c.name.blockId(), c.cursor.blockId(), c.hint.blockId(), c.css.blockId(),
                         c.styleClass.blockId(), c.font.blockId(), c.clientEvents.blockId()})
    h = h * 31 + (id >> 4);
  return h;
}

std::size_t ClientEventsHash::operator()(const ClientEventList& l) const {
  std::hash<std::string> h;
  std::size_t v = l.size();
  for (const auto& [name, code] : l) v = (v * 31 + h(name)) * 31 + h(code);
  return v;
}

// A new control starts without a parent, in its window's client area. window_ is declared before
// number_, so it is already set when number_ is drawn through it. The renderer is only told of the
// control here: the derived part does not exist yet, so cls() and writeOwnProps() have to wait
// until construction is over.
Control::Control(Component& owner)
    : owner_(&owner), window_(&owner.ownerWindow()), number_(window_->session().nextNumber()) {
  window_->children_.push_back(this);
  window_->session().registerControl(*this);
  window_->session().renderer().changed(*this);
}

// dying_ is set first so that children destroyed from here can see that their parent goes too.
// Only the top of a destroyed subtree is reported with true: for a panel with two edits the edits
// pass false, then the panel passes true if its own parent stays.
Control::~Control() {
  dying_ = true;
  WebSession& s = session();
  // Owned components first, newest first, then child controls owned elsewhere.
  destroyComponents();
  // A child destroyed by its owner removes itself from children_ in its own destructor. If ch is
  // still the last entry, the owner did not destroy it, and it is popped so that the loop ends.
  // Only the pointer is compared, since ch may be gone.
  while (children_ && !children_->empty()) {
    Control* ch = children_->back();
    ch->owner_->destroyComponent(*ch);
    if (!children_->empty() && children_->back() == ch) children_->pop_back();  // not owned: detach
  }
  const bool parentDying = parent_ != nullptr ? parent_->dying_ : false;
  if (parent_ != nullptr) {
    parent_->removeChild(this);
  } else {
    auto& root = window_->children_;
    root.erase(std::remove(root.begin(), root.end(), this), root.end());
  }
  if (!s.tearingDown()) s.renderer().destroyed(*this, !parentDying);
  s.unregisterControl(*this);
}

WebSession& Control::session() const { return window_->session(); }

const std::vector<Control*>& Control::children() const {
  static const std::vector<Control*> kNone;
  return children_ ? *children_ : kNone;
}

std::string Control::jsId() const { return "vx" + std::to_string(number_); }

// Bits collect until the next renderOp(): setLeft() and setTop() set bits 2 and 3, so dirty_ is 12
// and one set op carries both. listed_ keeps the control from being entered twice.
void Control::changed(std::uint64_t bit) {
  dirty_ |= bit;
  if (!listed_) session().renderer().changed(*this);
}

void Control::removeChild(Control* c) {
  if (!children_) return;
  children_->erase(std::remove(children_->begin(), children_->end(), c), children_->end());
}

// Recurses because each control holds its window directly. The window's own list is not touched
// here, as it holds controls without a parent, and the descendants record no change of their own.
void Control::moveToWindow(Window* w) {
  window_ = w;
  for (Control* ch : children()) ch->moveToWindow(w);
}

// Detaches, links and then records the move. The control becomes the last child of its new parent;
// with a null p it stays in its present window.
void Control::setParent(Control* p) {
  // A new control has a null parent and is already in the window's list, so setParent(nullptr) on
  // it does nothing. The list is searched only in the null case.
  if (p == parent_ && (p != nullptr || std::find(window_->children_.begin(),
                                                 window_->children_.end(), this) !=
                                           window_->children_.end()))
    return;
  if (parent_ != nullptr) {
    parent_->removeChild(this);
  } else {
    // This is still the old window's list, so the control must leave it before moveToWindow()
    // replaces window_.
    auto& root = window_->children_;
    root.erase(std::remove(root.begin(), root.end(), this), root.end());
  }
  parent_ = p;
  if (p != nullptr) {
    if (!p->children_) p->children_ = std::make_unique<std::vector<Control*>>();
    p->children_->push_back(this);
    if (&p->window() != window_) moveToWindow(&p->window());
  } else {
    window_->children_.push_back(this);
  }
  changed(common(kParent));
  if (align_ != Align::None) redockParent();
}

void Control::setName(std::string name) {
  if (common_->name == name) return;
  // The owner's name index views the old name until it is told.
  SharedText old = common_->name;
  common_.edit().name = name;
  owner_->renamed(*this, old.get());
  changed(common(kName));
}

void Control::setLeft(int v) { setProp(left_, v, common(kLeft)); }
void Control::setTop(int v) { setProp(top_, v, common(kTop)); }
// The old width is taken before setProp() overwrites it, because ResizeChildren() is given both
// sizes. An equal width leaves the children alone.
void Control::setWidth(int v) {
  const int old = width_;
  setProp(width_, v, common(kWidth));
  if (old != width_ && children_ && !children_->empty())
    ResizeChildren(*children_, old, height_, width_, height_);
}
void Control::setHeight(int v) {
  const int old = height_;
  setProp(height_, v, common(kHeight));
  if (old != height_ && children_ && !children_->empty())
    ResizeChildren(*children_, width_, old, width_, height_);
}
// Children are resized in two steps: from 100x50 to 200x80 they first see 100x50 to 200x50, then
// 200x50 to 200x80.
void Control::setBounds(int l, int t, int w, int h) {
  setLeft(l);
  setTop(t);
  setWidth(w);
  setHeight(h);
}
void Control::setVisible(bool v) {
  const bool old = visible_;
  setProp(visible_, v, common(kVisible));
  if (old != visible_ && align_ != Align::None) redockParent();
}
void Control::setEnabled(bool v) { setProp(enabled_, v, common(kEnabled)); }
void Control::setAnchors(std::uint8_t a) { setProp(anchors_, a, common(kAnchors)); }
void Control::setAlign(Align a) {
  const Align old = align_;
  setProp(align_, a, common(kAlign));
  if (old != align_ && align_ != Align::None) redockParent();
}

void Control::redockParent() {
  if (parent_ != nullptr)
    DockChildren(parent_->children(), parent_->width_, parent_->height_);
  else
    DockChildren(window_->children(), window_->width(), window_->height());
}
void Control::setColor(Color c) { setProp(color_, c, common(kColor)); }

const Font& Control::font() const { return common_->font.get(); }
void Control::setFont(const Font& f) {
  if (common_->font == f) return;
  common_.edit().font = f;
  changed(common(kFont));
}
// This and the following font setters change a copy, as font() refers into a block that other
// controls may share. They end in setFont(), so an equal result records nothing and a real change
// sends the whole font.
void Control::setFontName(std::string name) {
  Font f = font();
  f.name = std::move(name);
  setFont(f);
}
void Control::setFontSize(int size) {
  Font f = font();
  f.size = size;
  setFont(f);
}
void Control::setFontColor(Color c) {
  Font f = font();
  f.color = c;
  setFont(f);
}
void Control::setFontStyle(std::uint8_t style) {
  Font f = font();
  f.style = style;
  setFont(f);
}
void Control::setFontCharset(int cs) {
  Font f = font();
  f.charset = cs;
  setFont(f);
}

const std::string& Control::hint() const { return common_->hint.get(); }
void Control::setHint(std::string h) {
  if (h == hint()) return;
  common_.edit().hint = h;
  changed(common(kHint));
}
const std::string& Control::cursor() const { return common_->cursor.get(); }
void Control::setCursor(std::string c) {
  if (c == cursor()) return;
  common_.edit().cursor = c;
  changed(common(kCursor));
}
const std::string& Control::css() const { return common_->css.get(); }
void Control::setCss(std::string c) {
  if (c == css()) return;
  common_.edit().css = c;
  changed(common(kCss));
}
const std::string& Control::styleClass() const { return common_->styleClass.get(); }
void Control::setStyleClass(std::string c) {
  if (c == styleClass()) return;
  common_.edit().styleClass = c;
  changed(common(kStyleClass));
}

// Splits at the first '=' only, so "click=function(e){x=1}" gives the name "click" and the code
// "function(e){x=1}". A line without '=' is kept as a name with empty code, which commonProps()
// leaves out of the output.
void Control::addClientEvent(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos) {
    addClientEvent(std::string(line), std::string());
  } else {
    addClientEvent(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
}
// The list may be shared, so a copy is extended and put back. A name already present is not
// replaced; another entry is added behind it.
void Control::addClientEvent(std::string name, std::string code) {
  ClientEventList list = clientEvents();
  list.emplace_back(std::move(name), std::move(code));
  common_.edit().clientEvents = list;
  changed(common(kClientEvents));
}
void Control::clearClientEvents() {
  if (clientEvents().empty()) return;
  common_.edit().clientEvents.reset();
  changed(common(kClientEvents));
}

const ScreenMask& Control::mask() const { return common_->mask; }
void Control::setMask(const ScreenMask& m) {
  if (m == mask()) return;
  common_.edit().mask = m;
  changed(common(kMask));
}
void Control::setMaskEnabled(bool v) {
  ScreenMask m = mask();
  m.enabled = v;
  setMask(m);
}
void Control::setMaskText(std::string t) {
  ScreenMask m = mask();
  m.text = std::move(t);
  setMask(m);
}
void Control::setMaskShowMessage(bool v) {
  ScreenMask m = mask();
  m.showMessage = v;
  setMask(m);
}
void Control::setMaskWaitData(bool v) {
  ScreenMask m = mask();
  m.waitData = v;
  setMask(m);
}

void Control::on(std::string event, EventHandler handler) {
  auto& hs = handlers_;
  // A forward_list inserts and erases behind a given node, so before trails it by one step.
  // Without a match it ends on the last node, and a new handler is appended there.
  auto before = hs.before_begin();
  auto it = hs.begin();
  while (it != hs.end() && it->first.get() != event) before = it++;
  if (!handler) {
    if (it == hs.end()) return;
    hs.erase_after(before);
  } else if (it != hs.end()) {
    it->second = std::move(handler);
    return;  // the set of handled events is unchanged
  } else {
    hs.emplace_after(before, std::move(event), std::move(handler));
  }
  changed(common(kEvents));
}

bool Control::handles(std::string_view event) const {
  for (const auto& h : handlers_)
    if (h.first.get() == event) return true;
  return false;
}

// beforeEvent() runs even when no handler is set, so a control's own reaction does not depend on
// one. on() keeps the names unique, so at most one handler runs.
void Control::fire(EventArgs& args) {
  beforeEvent(args);
  for (auto& h : handlers_)
    if (h.first.get() == args.name) {
      // A copy: the handler may replace or remove itself while it runs.
      EventHandler fn = h.second;
      fn(args);
      // Returning at once matters: the handler may have changed handlers_, so the loop must not go
      // on with its iterator.
      return;
    }
}

bool Control::applyClientValue(std::string_view, const nlohmann::json&) { return false; }

void Control::writeOwnProps(JsonWriter&, std::uint64_t) const {}

void Control::renderOp(Renderer& r) {
  JsonWriter& w = r.writer();
  if (!emitted_) {
    // Built as every session builds it: share the block with the controls of equal values. A
    // later change keeps the control's own copy, changed in place from then on.
    common_.intern();
    // A parent that the browser does not know yet goes first.
    if (parent_ != nullptr && !parent_->emitted_) r.ensureEmitted(*parent_);
    emitted_ = true;
    w.beginObject();
    w.field("op", "create");
    w.field("id", jsId());
    w.field("cls", cls());
    w.field("w", window_->id());
    w.key("parent");
    if (parent_ != nullptr) w.value(parent_->jsId()); else w.null();
    w.key("p");
    writeProps(w, kCreateMask);
    w.endObject();
  } else {
    w.beginObject();
    w.field("op", "set");
    w.field("id", jsId());
    w.key("p");
    writeProps(w, dirty_);
    w.endObject();
  }
  // The create op has written the full set as well, so bits collected before it are dropped and no
  // set op repeats them.
  dirty_ = 0;
}

// The row order is both the bit order of CommonBit and the order in the output, so a new property
// needs its enumerator and its row at the same position.
std::span<const PropRow<Control>> Control::commonProps() {
  using C = Control;
  using W = JsonWriter;
  static constexpr PropRow<C> kTable[] = {
      // A move: the create op carries the parent beside "p", a set op inside it, with the window.
      {kParent, "parent",
       [](W& w, const C& c) {
         if (c.parent_ != nullptr) w.value(c.parent_->jsId()); else w.null();
         w.field("w", c.window_->id());
       },
       [](const C&) { return false; }},
      {kName, "name", [](W& w, const C& c) { w.value(c.name()); }},
      {kLeft, "left", [](W& w, const C& c) { w.value(c.left_); }},
      {kTop, "top", [](W& w, const C& c) { w.value(c.top_); }},
      {kWidth, "width", [](W& w, const C& c) { w.value(c.width_); }},
      {kHeight, "height", [](W& w, const C& c) { w.value(c.height_); }},
      {kVisible, "visible", [](W& w, const C& c) { w.value(c.visible_); }},
      {kEnabled, "enabled", [](W& w, const C& c) { w.value(c.enabled_); }},
      {kAnchors, "anchors",
       [](W& w, const C& c) {
         w.beginArray();
         if (c.anchors_ & kAnchorLeft) w.value("left");
         if (c.anchors_ & kAnchorTop) w.value("top");
         if (c.anchors_ & kAnchorRight) w.value("right");
         if (c.anchors_ & kAnchorBottom) w.value("bottom");
         if (c.anchors_ & kAnchorCentre) w.value("centre");
         w.endArray();
       }},
      {kAlign, "align", [](W& w, const C& c) { w.value(AlignName(c.align_)); }},
      // The default font is left out of a create op and sent as null when a change restores it.
      {kFont, "font",
       [](W& w, const C& c) {
         if (c.font().isDefault()) w.null(); else WriteFont(w, c.font());
       },
       [](const C& c) { return !c.font().isDefault(); }},
      {kColor, "color",
       [](W& w, const C& c) {
         std::string css = ColorToCss(c.color_);
         if (css.empty()) w.null(); else w.value(css);
       }},
      {kHint, "hint", [](W& w, const C& c) { w.value(c.hint()); }},
      {kCursor, "cursor", [](W& w, const C& c) { w.value(c.cursor()); }},
      {kCss, "css", [](W& w, const C& c) { w.value(c.css()); }},
      {kStyleClass, "cls", [](W& w, const C& c) { w.value(c.styleClass()); }},
      {kEvents, "events",
       [](W& w, const C& c) {
         w.beginArray();
         for (const auto& h : c.handlers_) w.value(h.first.get());
         w.endArray();
       }},
      {kClientEvents, "clientEvents",
       [](W& w, const C& c) {
         w.beginObject();
         for (const auto& [name, code] : c.clientEvents()) {
           // Lines with empty code (the marker lines of a script block) have nothing to run.
           if (util::Trim(code).empty() || util::Trim(name).empty()) continue;
           w.field(util::Trim(name), code);
         }
         w.endObject();
       }},
      {kMask, "mask",
       [](W& w, const C& c) {
         const ScreenMask& mk = c.mask();
         // A disabled mask goes out as null whatever its text and flags, which stay stored for
         // when it is enabled again.
         if (!mk.enabled) {
           w.null();
           return;
         }
         w.beginObject();
         w.field("text", mk.text);
         w.field("showMessage", mk.showMessage);
         w.field("waitData", mk.waitData);
         w.endObject();
       }},
  };
  static_assert(RowsInBitOrder(kTable, kCommonBitCount));
  return kTable;
}

// The object is opened and closed here, so writeOwnProps() only adds fields behind the common
// ones. One mask serves both: bits 0 to 18 select the common rows, bits from 24 on the class's
// own.
void Control::writeProps(JsonWriter& w, std::uint64_t m) const {
  w.beginObject();
  writeRows(w, m, 0, *this, commonProps());
  writeOwnProps(w, m);
  w.endObject();
}

}  // namespace torvan::webui
