/*
 * Keeps the lines in a vector and reads name=value pairs straight from the line text at each
 * lookup. Finding, reading and setting by name share one linear search, so they agree on which
 * line a name means. The methods here accept positions past the end: an insert appends, an erase
 * skips what is not there, a read gives empty text.
 */
#include "util/text_list.h"

#include "util/text.h"

namespace torvan::util {

// "a\r\n\nb" gives "a", "" and "b"; "a\n" gives only "a". The old lines are dropped first, so
// `text` must not view one of them.
void TextList::setText(std::string_view text) {
  lines_.clear();
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.emplace_back(text.substr(start, i - start));
      // Steps over the CR here and over the LF below, so that the pair ends one line, not two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines_.emplace_back(text.substr(start));
}

std::string TextList::text() const {
  std::size_t total = 0;
  for (const auto& l : lines_) total += l.size() + 2;
  std::string r;
  r.reserve(total);
  for (const auto& l : lines_) {
    r += l;
    r += "\r\n";
  }
  return r;
}

std::string TextList::joined(std::string_view delimiter) const {
  std::string r;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i) r += delimiter;
    r += lines_[i];
  }
  return r;
}

void TextList::insert(std::size_t index, std::string line) {
  if (index > lines_.size()) index = lines_.size();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

void TextList::erase(std::size_t index) {
  if (index < lines_.size()) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TextList::erase(std::size_t first, std::size_t last) {
  // Clamping lets a caller erase to the end with any large `last`; an empty or reversed range then
  // does nothing.
  if (last > lines_.size()) last = lines_.size();
  if (first >= last) return;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
               lines_.begin() + static_cast<std::ptrdiff_t>(last));
}

int TextList::indexOf(std::string_view line, std::size_t from) const {
  for (std::size_t i = from; i < lines_.size(); ++i)
    if (SameText(lines_[i], line)) return static_cast<int>(i);
  return -1;
}

int TextList::indexOfExact(std::string_view line, std::size_t from) const {
  for (std::size_t i = from; i < lines_.size(); ++i)
    if (lines_[i] == line) return static_cast<int>(i);
  return -1;
}

static std::string_view NamePart(std::string_view line, char separator) {
  auto p = line.find(separator);
  return p == std::string_view::npos ? line : line.substr(0, p);
}

int TextList::indexOfName(std::string_view name, char separator) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::string_view l = lines_[i];
    auto p = l.find(separator);
    // A line without the separator has no name, so the line "abc" is not found under "abc".
    if (p != std::string_view::npos && SameText(l.substr(0, p), name)) return static_cast<int>(i);
  }
  return -1;
}

std::string TextList::value(std::string_view name, char separator) const {
  int i = indexOfName(name, separator);
  return i < 0 ? std::string() : valueFromIndex(static_cast<std::size_t>(i), separator);
}

// A replaced line takes the caller's spelling of the name. Only the first match is touched: with
// "a=1" and "a=2", setting "a" to an empty value leaves "a=2", which later lookups then find.
void TextList::setValue(std::string_view name, std::string_view value, char separator) {
  int i = indexOfName(name, separator);
  if (value.empty()) {
    if (i >= 0) erase(static_cast<std::size_t>(i));
    return;
  }
  std::string line(name);
  line += separator;
  line += value;
  if (i >= 0)
    lines_[static_cast<std::size_t>(i)] = std::move(line);
  else
    lines_.push_back(std::move(line));
}

std::string TextList::name(std::size_t i, char separator) const {
  if (i >= lines_.size()) return {};
  std::string_view l = lines_[i];
  if (l.find(separator) == std::string_view::npos) return {};
  return std::string(NamePart(l, separator));
}

std::string TextList::valueFromIndex(std::size_t i, char separator) const {
  if (i >= lines_.size()) return {};
  std::string_view l = lines_[i];
  auto p = l.find(separator);
  // Only the first separator splits, so "a=b=c" has the value "b=c".
  return p == std::string_view::npos ? std::string() : std::string(l.substr(p + 1));
}

}  // namespace torvan::util
