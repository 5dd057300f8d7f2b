/*
 * Reads and edits text split by separators, and sections of a TextList enclosed by a begin and an
 * end marker line. The section functions first get line indexes from FindSection; those that add
 * lines go through EnsureSection, which creates a missing section. Inserting or erasing shifts
 * these indexes, so bounds must be looked up again after a change before they are relied on.
 */
#include "util/items.h"

#include "util/text.h"

namespace torvan::util {

// Items count from 1, and an n below 1 also gives the first. For "a;b;c" and n = 2, start moves to
// 2, the next separator is at 3, and the result is "b". Too few items give an empty string, just
// as an empty item does.
std::string GetItem(std::string_view text, std::string_view separator, int n) {
  if (separator.empty()) return {};
  // Equivalent to appending one separator and dropping n - 1 leading pieces.
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    auto p = text.find(separator, start);
    if (p == std::string_view::npos) return {};
    start = p + separator.size();
  }
  if (start > text.size()) return {};
  auto p = text.find(separator, start);
  return std::string(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
}

std::vector<std::string> GetItems(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  if (separator.empty()) return out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto p = text.find(separator, start);
    std::string_view piece = text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start);
    // An empty piece ends the list, so "a;;b" yields only "a", although GetItem still reaches "b"
    // as item 3.
    if (piece.empty()) break;
    out.emplace_back(piece);
    if (p == std::string_view::npos) break;
    start = p + separator.size();
  }
  return out;
}

void ReplaceText(std::string& text, std::string_view find, std::string_view replacement, bool all) {
  // An empty search text matches at every position, so the loop below would never advance.
  if (find.empty()) return;
  auto p = text.find(find);
  if (p == std::string::npos) return;
  if (!all) {
    text.replace(p, find.size(), replacement);
    return;
  }
  // Building a separate result keeps inserted text from being searched again, so replacing "a"
  // with "aa" ends. Matches do not overlap: "aaa" with "aa" replaced by "b" becomes "ba".
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (p != std::string::npos) {
    out.append(text, from, p - from);
    out += replacement;
    from = p + find.size();
    p = text.find(find, from);
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

std::string ReplacedText(std::string_view text, std::string_view find, std::string_view replacement,
                         bool all) {
  std::string s(text);
  ReplaceText(s, find, replacement, all);
  return s;
}

// The two markers are looked up independently, so the end index is not tied to the begin index
// found.
SectionBounds FindSection(const TextList& list, std::string_view beginMarker,
                          std::string_view endMarker) {
  return {list.indexOf(beginMarker), list.indexOf(endMarker)};
}

// Returns the begin marker's index, or -1 without a section. A missing or reversed sub-tag pair
// also returns that index but leaves dest empty, so callers must check dest too. dest is cleared
// before source is read, so they must be different lists.
int GetTaggedLines(const TextList& source, TextList& dest, std::string_view beginMarker,
                   bool withMarkers, std::string_view subTag, std::string_view endMarker) {
  dest.clear();
  SectionBounds s = FindSection(source, beginMarker, endMarker);
  if (!s.found()) return -1;
  std::size_t first = s.first(), last = s.last();
  std::string subBegin, subEnd;
  if (!subTag.empty()) {
    subBegin = "<" + std::string(subTag) + ">";
    subEnd = "</" + std::string(subTag) + ">";
    int sb = -1, se = -1;
    for (std::size_t i = first; i < last; ++i) {
      if (sb < 0 && SameText(source[i], subBegin)) sb = static_cast<int>(i);
      if (se < 0 && SameText(source[i], subEnd)) se = static_cast<int>(i);
    }
    if (sb < 0 || se < 0 || se < sb) return s.begin;
    first = static_cast<std::size_t>(sb) + 1;
    last = static_cast<std::size_t>(se);
  }
  if (withMarkers) dest.add(subTag.empty() ? source[static_cast<std::size_t>(s.begin)] : source[first - 1]);
  for (std::size_t i = first; i < last; ++i) dest.add(source[i]);
  if (withMarkers) dest.add(subTag.empty() ? source[static_cast<std::size_t>(s.end)] : source[last]);
  return s.begin;
}

std::string GetTaggedValue(const TextList& source, std::string_view beginMarker,
                           std::string_view endMarker, std::string& value, std::string_view name) {
  value.clear();
  SectionBounds s = FindSection(source, beginMarker, endMarker);
  if (s.found()) {
    for (std::size_t i = s.first(); i < s.last(); ++i) {
      std::string_view l = source[i];
      // Only the first "=" splits the line, so "url=a=b" gives the value "a=b". The first matching
      // name wins.
      auto p = l.find('=');
      if (p != std::string_view::npos && SameText(l.substr(0, p), name)) {
        value = std::string(l.substr(p + 1));
        break;
      }
    }
  }
  return value;
}

std::string GetTaggedValue(const TextList& source, std::string_view beginMarker,
                           std::string_view endMarker, std::string_view name) {
  std::string v;
  return GetTaggedValue(source, beginMarker, endMarker, v, name);
}

static SectionBounds EnsureSection(TextList& list, std::string_view beginMarker,
                                   std::string_view endMarker) {
  SectionBounds s = FindSection(list, beginMarker, endMarker);
  if (!s.found()) {
    list.add(std::string(beginMarker));
    list.add(std::string(endMarker));
    s = FindSection(list, beginMarker, endMarker);
  }
  return s;
}

bool AddTaggedLine(TextList& list, std::string_view line, std::string_view beginMarker,
                   std::string_view endMarker) {
  SectionBounds s = EnsureSection(list, beginMarker, endMarker);
  // Inserting at the end marker's index pushes that marker down, making the new line the last one
  // in the section.
  list.insert(static_cast<std::size_t>(s.end), std::string(line));
  return true;
}

bool DeleteTaggedLines(TextList& list, std::string_view beginMarker, std::string_view endMarker) {
  SectionBounds s = FindSection(list, beginMarker, endMarker);
  if (!s.found()) return false;
  // The erased range excludes its upper index, hence the + 1 to take the end marker along. With
  // the end before the begin, nothing is erased and the result is still true.
  if (s.end >= s.begin)
    list.erase(static_cast<std::size_t>(s.begin), static_cast<std::size_t>(s.end) + 1);
  return true;
}

// Compares names exactly. A line without the separator counts as a name in full, because GetItem
// then returns the whole line.
static int FindSectionName(const TextList& list, const SectionBounds& s, std::string_view name,
                           std::string_view separator) {
  for (std::size_t i = s.first(); i < s.last(); ++i)
    if (GetItem(list[i], separator, 1) == name) return static_cast<int>(i);
  return -1;
}

// The result tells whether the section exists, not whether the name was in it. Only the first
// matching line is removed.
bool DeleteTaggedValue(TextList& list, std::string_view name, std::string_view beginMarker,
                       std::string_view separator, std::string_view endMarker) {
  SectionBounds s = FindSection(list, beginMarker, endMarker);
  if (!s.found()) return false;
  int i = FindSectionName(list, s, name, separator);
  if (i >= 0) list.erase(static_cast<std::size_t>(i));
  return true;
}

// Takes endMarker before beginMarker, unlike the other functions here; swapped arguments would
// still compile, as both are string views.
bool SetTaggedValue(TextList& list, std::string_view name, std::string_view value, bool create,
                    std::string_view separator, std::string_view endMarker,
                    std::string_view beginMarker) {
  SectionBounds s = FindSection(list, beginMarker, endMarker);
  if (!s.found()) {
    if (!create) return false;
    s = EnsureSection(list, beginMarker, endMarker);
  }
  // An empty value removes the entry instead of storing "name=". With create set, a missing
  // section has been added by then and stays.
  if (value.empty()) {
    DeleteTaggedValue(list, name, beginMarker, separator, endMarker);
    return true;
  }
  // The line is built before the list changes, so name and value may be views into it. An existing
  // entry keeps its position; a new one goes to the top of the section.
  std::string line = std::string(name) + std::string(separator) + std::string(value);
  int i = FindSectionName(list, s, name, separator);
  if (i >= 0)
    list[static_cast<std::size_t>(i)] = std::move(line);
  else
    list.insert(s.first(), std::move(line));
  return true;
}

int InsertTaggedLines(TextList& list, const TextList& lines, std::string_view beginMarker,
                      std::string_view endMarker) {
  SectionBounds s = EnsureSection(list, beginMarker, endMarker);
  auto& v = list.lines();
  // The new lines keep their order and precede what the section already holds. lines must not be
  // list itself, since a range insert may not read from the container it changes.
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(s.first()), lines.begin(), lines.end());
  return s.begin;
}

int ReplaceTaggedLines(TextList& list, const TextList& lines, std::string_view beginMarker,
                       std::string_view endMarker) {
  SectionBounds s = EnsureSection(list, beginMarker, endMarker);
  // Only the body goes and the markers stay, so InsertTaggedLines finds the same section again.
  list.erase(s.first(), s.last());
  return InsertTaggedLines(list, lines, beginMarker, endMarker);
}

}  // namespace torvan::util
