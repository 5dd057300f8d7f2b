/*
 * Holds a page definition as lines of text, cut into sections by "<X>" and "</X>" marker lines,
 * and answers questions about its sections, control blocks and properties. The text sits in a Body
 * that several definitions may share; the marker index and the control scripts are built in it on
 * first use, under their own locks. Lookups by name build the two markers, find them through the
 * index and return views of the lines between them, so such a view must not outlive the text.
 * Definitions in the older flat "name.property" form are rewritten into sections by
 * ChangeToNewPageFile, which EnsureSectioned calls when needed.
 */
#include "pages/page_definition.h"

#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "logic/run.h"
#include "logic/script_block.h"
#include "util/text.h"

namespace torvan::pages {

std::string BeginMarker(std::string_view section) {
  std::string m;
  m.reserve(section.size() + 2);
  m += '<';
  m += section;
  m += '>';
  return m;
}

std::string EndMarker(std::string_view section) {
  std::string m;
  m.reserve(section.size() + 3);
  m += "</";
  m += section;
  m += '>';
  return m;
}

// The key is all the text before the first "=", compared without regard to letter case and without
// trimming. Later "=" signs belong to the value: "Caption=a=b" gives "a=b". The value is a view
// into the line.
static bool NameIs(std::string_view line, std::string_view key, std::string_view* value) {
  auto p = line.find('=');
  if (p == std::string_view::npos || !util::SameText(line.substr(0, p), key)) return false;
  if (value) *value = line.substr(p + 1);
  return true;
}

// The first matching line wins. A missing key and a key with nothing after "=" both give an empty
// string; HasProperty tells them apart.
std::string PropertyValue(Lines lines, std::string_view key) {
  std::string_view v;
  for (const auto& l : lines)
    if (NameIs(l, key, &v)) return std::string(v);
  return {};
}

bool HasProperty(Lines lines, std::string_view key) {
  for (const auto& l : lines)
    if (NameIs(l, key, nullptr)) return true;
  return false;
}

// Marker lines all begin with "<", so only such lines are indexed; the first one of each text
// (letter case ignored) is kept.
struct PageDefinition::Index {
  // The keys are views of strings in the Body's lines, so changing those lines after indexing
  // would leave the keys dangling.
  std::unordered_map<std::string_view, int, util::FoldHash, util::FoldEq> first;
};

// One text: its lines never change once made, so it can be shared, and built lazily only once.
struct PageDefinition::Body {
  util::TextList lines;
  // A text shared through the table below: the string it was made from, which finds it there.
  std::string source;
  // Tells takeLines never to move the lines out: the shared table can hand this Body to another
  // session at any moment, even when just one owner is counted.
  bool interned = false;

  // Mutable, since the index is filled in through a const Body; the once_flag makes that happen a
  // single time even with several threads asking.
  mutable std::once_flag indexed;
  mutable Index index;
  // Control scripts built so far, by exact design name.
  mutable std::mutex scriptsMutex;
  // Keys here are case-sensitive while marker lookup is not, so two spellings of one control get
  // separate entries.
  mutable std::unordered_map<std::string, std::shared_ptr<const logic::ScriptBlock>> scripts;
};

// An empty text is kept as a null body, and body() stands in a shared empty one for it.
std::shared_ptr<PageDefinition::Body> PageDefinition::OwnBody(util::TextList lines) {
  if (lines.empty()) return nullptr;
  auto b = std::make_shared<Body>();
  b->lines = std::move(lines);
  return b;
}

std::shared_ptr<PageDefinition::Body> PageDefinition::SharedBody(std::string_view text) {
  if (text.empty()) return nullptr;
  static std::mutex mutex;
  // Texts by hash, with a bucket for those whose hashes collide. The pointers are weak, so the
  // table alone keeps no text alive.
  static std::unordered_map<std::size_t, std::vector<std::weak_ptr<Body>>> table;
  static std::size_t added = 0;
  const std::size_t hash = std::hash<std::string_view>{}(text);
  // To be called with the mutex held. The hash only picks the bucket; the full source text is
  // compared before a Body is shared.
  auto find = [&]() -> std::shared_ptr<Body> {
    auto it = table.find(hash);
    if (it == table.end()) return nullptr;
    for (const auto& w : it->second)
      if (auto b = w.lock(); b && b->source == text) return b;
    return nullptr;
  };
  {
    std::lock_guard lock(mutex);
    if (auto b = find()) return b;
  }
  // The text is split into lines outside the lock, so a large page does not hold up other
  // sessions. Two threads may therefore build the same text at once; the second find below makes
  // the later one drop its own and use the first.
  auto made = std::make_shared<Body>();
  made->lines.setText(text);
  made->source = std::string(text);
  made->interned = true;
  std::lock_guard lock(mutex);
  if (auto b = find()) return b;  // another session made it meanwhile
  auto& bucket = table[hash];
  std::erase_if(bucket, [](const std::weak_ptr<Body>& w) { return w.expired(); });
  bucket.push_back(made);
  // Now and then the buckets of texts nobody uses any more go.
  if (++added % 1024 == 0) {
    // Runs at the 1024th, 2048th and so on addition, still under the mutex. Without it, entries
    // whose hash never comes up again would pile up, and each expired one still holds the memory
    // block that make_shared allocated for the Body and its counts.
    for (auto it = table.begin(); it != table.end();) {
      std::erase_if(it->second, [](const std::weak_ptr<Body>& w) { return w.expired(); });
      it = it->second.empty() ? table.erase(it) : std::next(it);
    }
  }
  return made;
}

const PageDefinition::Body& PageDefinition::body() const {
  // Lets a definition without text act as one with no lines, and gives lines() and index()
  // something lasting to refer to.
  static const Body kEmpty;
  return body_ ? *body_ : kEmpty;
}

const util::TextList& PageDefinition::lines() const { return body().lines; }

util::TextList PageDefinition::takeLines() {
  // Whichever way the lines are obtained, the definition is left empty afterwards, because its
  // body pointer is moved out.
  if (!body_) return {};
  // Only a text nobody else holds (no other definition, no run, not in the shared table) is
  // taken over; any other is copied.
  std::shared_ptr<Body> b = std::move(body_);
  // After the move above, b is the one remaining owner when the count is 1. A run that holds a
  // script from controlScript also counts as an owner, so its text is copied instead of being
  // emptied under it.
  if (!b->interned && b.use_count() == 1) return std::move(b->lines);
  return b->lines;
}

const PageDefinition::Index& PageDefinition::index() const {
  const Body& b = body();
  // The first caller builds the index while any others wait, after which it is only read and needs
  // no lock.
  std::call_once(b.indexed, [&b] {
    const auto& v = b.lines.lines();
    for (std::size_t i = 0; i < v.size(); ++i) {
      // The "<" must be the very first character; an indented marker is not indexed and so not
      // found.
      if (v[i].empty() || v[i][0] != '<') continue;
      // The keys view the lines themselves, which never change.
      b.index.first.try_emplace(std::string_view(v[i]), static_cast<int>(i));
    }
  });
  return b.index;
}

int PageDefinition::findMarker(std::string_view marker) const {
  // Text that does not begin with "<" is not in the index, so it is searched for line by line.
  if (marker.empty() || marker[0] != '<') return lines().indexOf(marker);
  const auto& m = index().first;
  auto it = m.find(marker);
  return it == m.end() ? -1 : it->second;
}

util::SectionBounds PageDefinition::findSection(std::string_view beginMarker,
                                                std::string_view endMarker) const {
  // The two markers are looked up independently: the end is the first such line in the whole text,
  // not the first after the begin marker.
  return {findMarker(beginMarker), findMarker(endMarker)};
}

Lines PageDefinition::section(std::string_view beginMarker, std::string_view endMarker) const {
  return linesOf(findSection(beginMarker, endMarker));
}

Lines PageDefinition::linesOf(util::SectionBounds s) const {
  // A missing marker, or an end that lies before its begin, gives an empty view; this also keeps
  // the length below from being taken of a reversed range.
  if (!s.found() || s.end <= s.begin) return {};
  const auto& v = lines().lines();
  return Lines(v.data() + s.first(), s.last() - s.first());
}

Lines PageDefinition::prefixedSection(std::string_view prefix, std::string_view name) const {
  // One buffer for both markers: "<" + prefix + name + ">", then "/" put after the "<".
  std::string m;
  // The 3 covers "<", ">" and the "/" inserted later, so one allocation serves both markers.
  m.reserve(prefix.size() + name.size() + 3);
  m += '<';
  m += prefix;
  m += name;
  m += '>';
  int begin = findMarker(m);
  // Without a begin marker there is no section, so the second lookup is spared.
  if (begin < 0) return {};
  m.insert(m.begin() + 1, '/');
  return linesOf({begin, findMarker(m)});
}

Lines PageDefinition::namedSection(std::string_view name) const { return prefixedSection({}, name); }

std::string PageDefinition::sectionValue(std::string_view sectionName, std::string_view key) const {
  return PropertyValue(namedSection(sectionName), key);
}

Lines PageDefinition::controlBlock(std::string_view designName) const {
  return prefixedSection(kControlPrefix, designName);
}

std::string PageDefinition::controlProperty(std::string_view designName,
                                            std::string_view key) const {
  return PropertyValue(controlBlock(designName), key);
}

std::string PageDefinition::configValue(std::string_view key) const {
  return sectionValue(kConfigSection, key);
}

// --- Start record -------------------------------------------------------------------------------

using StartField = std::string StartRecord::*;
// The order is the record's piece order: piece n belongs to entry n - 1, so piece 3 is ZUVTag and
// piece 28 is ZUVakTop. Moving an entry changes which piece every shifted field receives.
static constexpr std::array<StartField, StartRecord::kFieldCount> kStartFields = {
    &StartRecord::ZUVLeft,          &StartRecord::ZUVTop,           &StartRecord::ZUVTag,
    &StartRecord::ZUVWidth,         &StartRecord::ZUVHeight,        &StartRecord::ZUVAutoClear,
    &StartRecord::ZUVCaption,       &StartRecord::ZUVReadOnly,      &StartRecord::ZUVWaitForReturn,
    &StartRecord::ZUVChecked,       &StartRecord::ZUVLabelCaption,  &StartRecord::ZUVLabelTop,
    &StartRecord::ZUVLabelLeft,     &StartRecord::ZUVLabelFontName, &StartRecord::ZUVLabelFontColor,
    &StartRecord::ZUVLabelFontSize, &StartRecord::ZUVFontName,      &StartRecord::ZUVFontSize,
    &StartRecord::ZUVFontColor,     &StartRecord::ZUVVisible,       &StartRecord::ZUVButtonColor,
    &StartRecord::ZUVEnabled,       &StartRecord::ZUVakLeft,        &StartRecord::ZUVakRight,
    &StartRecord::ZUVakMiddle,      &StartRecord::ZUVakRelative,    &StartRecord::ZUVakBottom,
    &StartRecord::ZUVakTop};

// Fields count from 1. A number outside 1 to kFieldCount reads as an empty string here and is
// ignored by setField.
const std::string& StartRecord::field(int n) const {
  static const std::string kEmpty;
  if (n < 1 || n > kFieldCount) return kEmpty;
  return this->*kStartFields[static_cast<std::size_t>(n - 1)];
}

void StartRecord::setField(int n, std::string value) {
  if (n < 1 || n > kFieldCount) return;
  this->*kStartFields[static_cast<std::size_t>(n - 1)] = std::move(value);
}

StartRecord GetPropertiesStr(std::string_view ZUVYSStr) {
  // One pass over the record instead of 28 calls of GetItem, with the same piece rule.
  StartRecord r;
  // "10<c>20<c>5" fills ZUVLeft with "10", ZUVTop with "20" and ZUVTag with "5", and the remaining
  // fields stay empty. Pieces after the last field are dropped.
  constexpr std::string_view sep = "<c>";
  std::size_t start = 0;
  for (int n = 1; n <= StartRecord::kFieldCount; ++n) {
    auto p = ZUVYSStr.find(sep, start);
    if (p == std::string_view::npos) {
      r.setField(n, std::string(ZUVYSStr.substr(start)));
      break;
    }
    r.setField(n, std::string(ZUVYSStr.substr(start, p - start)));
    start = p + sep.size();
  }
  return r;
}

// --- Lookups by control -------------------------------------------------------------------------

void GetAControlPropertiesList(util::TextList& AControlInfo, const PageDefinition& AllPageFile,
                               std::string_view CName) {
  // The lines are copied, so the result does not depend on the page staying alive. An unknown
  // control leaves the list empty.
  Lines block = AllPageFile.controlBlock(CName);
  AControlInfo.lines().assign(block.begin(), block.end());
}

std::string GetAControlOnePropertie(const PageDefinition& AllPageFile, std::string_view CName,
                                    std::string_view KeyName) {
  return AllPageFile.controlProperty(CName, KeyName);
}

// --- Control lists ------------------------------------------------------------------------------

namespace {

// Walks nested containers depth first, adding each child's line and then whatever that child
// contains. The limit is checked between lines, which also ends definitions that list containers
// many times over.
struct Expander {
  const PageDefinition& page;
  util::TextList& out;
  std::size_t maxLines;
  std::unordered_set<std::string> active;  // folded section names on the current path

  bool full() const { return out.count() >= maxLines; }

  void expand(std::string_view type, std::string_view name) {
    std::string sectionName(type);
    sectionName += '_';
    sectionName += name;
    std::string key = util::LowerCase(sectionName);
    // A section already on the current path is a container that holds itself, directly or through
    // others; stopping here prevents endless recursion.
    if (!active.insert(key).second) return;
    // Children of a page control are taken as tab sheets whatever their line says after "=".
    // Elsewhere the text after "=" is the type and forms the section name: "Panel1=Panel" leads to
    // section "Panel_Panel1".
    bool tabs = type == kTypePageControl;
    for (const auto& line : page.namedSection(sectionName)) {
      if (full()) break;
      out.add(line);
      auto p = line.find('=');
      std::string_view childName = std::string_view(line).substr(0, p);
      std::string_view childType =
          p == std::string::npos ? std::string_view() : std::string_view(line).substr(p + 1);
      if (tabs)
        expand(kTypeTabSheet, childName);
      else if (childType != kTypeControl)
        expand(childType, childName);
    }
    // Taken off on the way out, so the same section may be expanded again when reached by another
    // path.
    active.erase(key);
  }
};

}  // namespace

void GetMyControlNameList(util::TextList& ControlNameList, const PageDefinition& PageFile, bool All,
                          std::size_t maxLines) {
  Lines top = PageFile.namedSection(kControlsSection);
  util::TextList result;
  // All top-level lines come first and nested ones follow after the last of them. The limit does
  // not cut the top level: with maxLines 100 and 150 top-level lines, all 150 are returned and
  // nothing is expanded.
  result.lines().assign(top.begin(), top.end());
  if (All) {
    Expander e{PageFile, result, maxLines, {}};
    for (const auto& line : top) {
      if (e.full()) break;
      auto p = line.find('=');
      std::string_view name = std::string_view(line).substr(0, p);
      std::string_view type =
          p == std::string::npos ? std::string_view() : std::string_view(line).substr(p + 1);
      if (type != kTypeControl) e.expand(type, name);
    }
  }
  ControlNameList = std::move(result);
}

// --- Flat format --------------------------------------------------------------------------------

void ChangeToNewPageFile(util::TextList& CCL) {
  // The grouping below keeps views and line numbers into these old lines, so the new text is built
  // apart and CCL is replaced only as the last step.
  const auto& old = CCL.lines();
  util::TextList out;
  auto& v = out.lines();

  v.emplace_back("<Config>");
  v.emplace_back("LogicalFunctionVarCh=" + PropertyValue(Lines(old), "LogicalFunctionVarCh"));
  v.emplace_back("</Config>");

  // Lines grouped by the text before their first "."; a line begins with name + "." exactly when
  // that text is name, since a design name taken from such a text holds no ".".
  std::unordered_map<std::string_view, std::vector<std::size_t>> byOwner;
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < old.size(); ++i) {
    std::string_view l = old[i];
    auto dot = l.find('.');
    // A line without a "." belongs to no control and is not carried over; LogicalFunctionVarCh was
    // already picked out above.
    if (dot == std::string_view::npos) continue;
    byOwner[l.substr(0, dot)].push_back(i);
    // Controls are recognised by a line containing ".Start". The list keeps the order of the text,
    // and that order becomes the order of the Controls section.
    if (l.find(".Start") != std::string_view::npos) names.push_back(l.substr(0, dot));
  }
  auto ownLines = [&](std::string_view name) -> const std::vector<std::size_t>* {
    auto it = byOwner.find(name);
    return it == byOwner.end() ? nullptr : &it->second;
  };

  // Blocks in order of first appearance, keyed like their markers (letter case ignored); every
  // further name of the same block puts its lines in front, as an insertion right after the
  // block's begin marker would.
  struct Block {
    std::string marker;
    std::vector<std::vector<std::size_t>> groups;  // in insertion order
  };
  std::vector<Block> blocks;
  std::unordered_map<std::string, std::size_t> blockOf;
  // The returned reference points into the blocks vector and is valid only until the next call,
  // which may make the vector grow.
  auto blockFor = [&](std::string_view name) -> Block& {
    std::string section(kControlPrefix);
    section += name;
    auto [it, added] = blockOf.try_emplace(util::LowerCase(section), blocks.size());
    if (added) blocks.push_back({std::move(section), {}});
    return blocks[it->second];
  };
  {
    // Made before any control's block, even when the body has no lines, so that blocks[0] is the
    // body block when the text is put out.
    Block& body = blockFor(kBodyName);
    if (auto* ls = ownLines(kBodyName)) body.groups.push_back(*ls);
  }
  for (auto name : names) {
    auto* ls = ownLines(name);
    blockFor(name).groups.push_back(ls ? *ls : std::vector<std::size_t>{});
  }

  auto emitBlock = [&](const Block& b) {
    v.push_back(BeginMarker(b.marker));
    // Groups go out last first: with "Btn" and then "btn" as names, one block marked with "Btn"
    // holds the lines of "btn" followed by those of "Btn".
    for (auto g = b.groups.rbegin(); g != b.groups.rend(); ++g) {
      // The body's own group is the first one and was placed before any insertion.
      for (std::size_t i : *g) {
        std::string_view l = old[i];
        // Cuts the owner and the first ".": "Edit1.Start=5<c>8" becomes "Start=5<c>8".
        v.emplace_back(l.substr(l.find('.') + 1));
      }
    }
    v.push_back(EndMarker(b.marker));
  };
  emitBlock(blocks[0]);
  v.emplace_back("<Controls>");
  // The flat form has no nesting, so each name is listed at the top level as an ordinary control.
  for (auto name : names) v.push_back(std::string(name) + "=Control");
  v.emplace_back("</Controls>");
  for (std::size_t b = 1; b < blocks.size(); ++b) emitBlock(blocks[b]);

  CCL = std::move(out);
}

void ChangeToNewPageFile(PageDefinition& CCL) {
  CCL.edit([](util::TextList& l) { ChangeToNewPageFile(l); });
}

// True means that this call rewrote the text; a page already in sections is left untouched.
bool EnsureSectioned(PageDefinition& page) {
  if (page.isSectioned()) return false;
  ChangeToNewPageFile(page);
  return true;
}

// A missing or empty setting gives ";", so callers never receive an empty string.
std::string PageLogicalVarCh(const PageDefinition& page) {
  std::string s = page.configValue("LogicalFunctionVarCh");
  return s.empty() ? std::string(";") : s;
}

// The pointer returned at the end counts as an owner of the body, not of the block itself, so an
// entry must not be removed from the scripts map while the body lives.
std::shared_ptr<const logic::ScriptBlock> PageDefinition::controlScript(std::string_view designName) const {
  if (!body_) return logic::ScriptBlock::Make({});
  const Body& b = *body_;
  std::shared_ptr<const logic::ScriptBlock> block;
  {
    // Held while a missing script is built, so each name is built once per text; requests for
    // other scripts of the same text wait meanwhile.
    std::lock_guard lock(b.scriptsMutex);
    auto it = b.scripts.find(std::string(designName));
    if (it == b.scripts.end())
      it = b.scripts.emplace(std::string(designName),
                             logic::ScriptBlock::Make(logic::ControlBlock(b.lines, designName))).first;
    block = it->second;
  }
  // Owned with the text (which keeps the block): whoever holds the block holds the text too.
  return std::shared_ptr<const logic::ScriptBlock>(body_, block.get());
}

}  // namespace torvan::pages
