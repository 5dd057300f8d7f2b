#pragma once
// ScriptBlock: the lines of one control's script and the index of their line numbers, built once
// and then only read. A page definition keeps one per control script for as long as its text is
// unchanged, and every run holds the block it runs, so a page replaced while one of its scripts
// runs leaves the running lines alone (the run keeps the old block).

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "util/text_list.h"

namespace torvan::logic {

struct ScriptBlock {
  ScriptBlock() = default;
  // The index views the lines: a block is never copied, only shared.
  ScriptBlock(const ScriptBlock&) = delete;
  ScriptBlock& operator=(const ScriptBlock&) = delete;

  // The lines, indexed by "ExecLogical.SQLString" + n (the first line of a number wins).
  static std::shared_ptr<const ScriptBlock> Make(util::TextList lines);
  // The lines without an index: no line number is found in them.
  static std::shared_ptr<const ScriptBlock> Unindexed(util::TextList lines);

  // Text of line n (empty when there is none).
  std::string_view CommandOfLine(std::int64_t n) const;

  util::TextList lines;

 private:
  std::vector<std::string_view> byNumber_;  // dense index, line n at [n]
  std::vector<std::pair<std::int64_t, std::string_view>> sparse_;  // numbers beyond the dense part
};

// The number of a line name "ExecLogical.SQLString" + n, n written as IntToStr writes it (no
// leading zeros, no plus sign), so that a lookup by the name of number n finds exactly it.
std::optional<std::int64_t> LineNumberOfName(std::string_view name);

}  // namespace torvan::logic
