#pragma once
// The where-condition language of memory-table filters: a parser that turns a condition text
// into a compiled filter bound to a table's field positions, and its evaluator over dataset rows.
// The language is described for application makers in docs/memory-tables.md.
//
// Parsing never crashes and never recurses without bound: nesting of parentheses and "not" is
// limited to kMaxFilterDepth, and every failure is a FilterError that names the position.

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/dataset.h"

namespace torvan::data {

inline constexpr int kMaxFilterDepth = 64;

class FilterError : public std::runtime_error {
 public:
  // position: 1-based character (code point) position in the condition; 0 when none applies.
  FilterError(const std::string& message, std::size_t position)
      : std::runtime_error(message), position_(position) {}
  std::size_t position() const { return position_; }

 private:
  std::size_t position_;
};

// A compiled condition. An empty filter (blank condition) matches every row.
class Filter {
 public:
  // Field position by name (letter case ignored by the caller's choice), or -1 when there is none.
  using FieldLookup = std::function<int(std::string_view name)>;

  Filter();
  ~Filter();
  Filter(Filter&&) noexcept;
  Filter& operator=(Filter&&) noexcept;

  // Raises FilterError for a condition that does not parse or names a field the lookup does not
  // know.
  static Filter Parse(std::string_view condition, const FieldLookup& fields);

  bool empty() const;
  // Rows shorter than a referenced field position read that field as null.
  bool Matches(const Row& row) const;

  struct Node;

 private:
  std::vector<Node> nodes_;
  int root_ = -1;
};

// LIKE matching: "%" any run of characters, "_" exactly one (UTF-8 code point); everything else
// matches itself, letter case counted.
bool LikeMatch(std::string_view text, std::string_view pattern);

}  // namespace torvan::data
