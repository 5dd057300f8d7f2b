#pragma once
// TextList: the ordered list of text lines behind page definitions, name=value settings and the
// session lists. Setting its text splits at CR LF, lone CR or lone LF (no empty last line);
// Text() joins with CR LF after every line. Name lookups ignore ASCII letter case and take the
// first match.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace torvan::util {

class TextList {
 public:
  using Lines = std::vector<std::string>;

  TextList() = default;
  explicit TextList(std::string_view text) { setText(text); }
  TextList(std::initializer_list<std::string> lines) : lines_(lines) {}

  void setText(std::string_view text);
  std::string text() const;
  // Lines joined by a delimiter without a trailing one (the comma text form uses ",").
  std::string joined(std::string_view delimiter) const;

  std::size_t count() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  const std::string& operator[](std::size_t i) const { return lines_[i]; }
  std::string& operator[](std::size_t i) { return lines_[i]; }

  void add(std::string line) { lines_.push_back(std::move(line)); }
  void insert(std::size_t index, std::string line);
  void erase(std::size_t index);
  void erase(std::size_t first, std::size_t last);  // [first, last)
  void clear() { lines_.clear(); }

  // Index of the first line equal to `line` with letter case ignored, or -1.
  int indexOf(std::string_view line, std::size_t from = 0) const;
  // Index of the first line equal to `line` exactly, or -1.
  int indexOfExact(std::string_view line, std::size_t from = 0) const;

  // name=value access. The name is the text before the first separator.
  int indexOfName(std::string_view name, char separator = '=') const;
  std::string value(std::string_view name, char separator = '=') const;
  // Replaces the first line of that name, or appends one; an empty value deletes the line.
  void setValue(std::string_view name, std::string_view value, char separator = '=');
  std::string name(std::size_t i, char separator = '=') const;
  std::string valueFromIndex(std::size_t i, char separator = '=') const;

  const Lines& lines() const { return lines_; }
  Lines& lines() { return lines_; }
  Lines::const_iterator begin() const { return lines_.begin(); }
  Lines::const_iterator end() const { return lines_.end(); }

  bool operator==(const TextList&) const = default;

 private:
  Lines lines_;
};

}  // namespace torvan::util
