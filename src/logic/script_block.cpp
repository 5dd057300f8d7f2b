/*
 * Turns script lines into a lookup from line number to command text. Make cuts each line at its
 * first "=", lets LineNumberOfName parse the left part, and files a view of the right part in a
 * dense vector or a sparse list. CommandOfLine then tries the vector before the list.
 */
#include "logic/script_block.h"

#include <charconv>

#include "util/text.h"

namespace torvan::logic {

namespace {
constexpr std::string_view kLinePrefix = "ExecLogical.SQLString";
}

std::optional<std::int64_t> LineNumberOfName(std::string_view name) {
  if (name.size() <= kLinePrefix.size() || !util::StartsWithText(name, kLinePrefix)) return {};
  std::string_view digits = name.substr(kLinePrefix.size());
  std::string_view body = digits[0] == '-' ? digits.substr(1) : digits;
  // Eighteen digits always fit in 64 bits, so the conversion below cannot overflow.
  if (body.empty() || body.size() > 18) return {};
  // "0" passes, while "07" and "-0" are rejected.
  if (body[0] == '0' && (body.size() > 1 || digits[0] == '-')) return {};
  std::int64_t n = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || p != digits.data() + digits.size()) return {};
  return n;
}

std::shared_ptr<const ScriptBlock> ScriptBlock::Unindexed(util::TextList lines) {
  auto block = std::make_shared<ScriptBlock>();
  block->lines = std::move(lines);
  return block;
}

std::shared_ptr<const ScriptBlock> ScriptBlock::Make(util::TextList lines) {
  auto block = std::make_shared<ScriptBlock>();
  // The lines must move in before indexing, because the index holds views into their text.
  block->lines = std::move(lines);
  auto& byNumber = block->byNumber_;
  auto& sparse = block->sparse_;
  // Three lines give a limit of 70, so a line numbered 5000000 goes to the sparse list instead of
  // inflating the vector.
  const std::size_t dense = block->lines.count() * 2 + 64;
  for (const std::string& line : block->lines) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto n = LineNumberOfName(std::string_view(line).substr(0, eq));
    if (!n) continue;
    std::string_view text = std::string_view(line).substr(eq + 1);
    if (*n >= 0 && static_cast<std::uint64_t>(*n) < dense) {
      auto i = static_cast<std::size_t>(*n);
      // A null data pointer marks an unused number, which keeps it distinct from a line whose
      // command is empty.
      if (byNumber.size() <= i) byNumber.resize(i + 1, std::string_view(nullptr, 0));
      if (byNumber[i].data() == nullptr) byNumber[i] = text.data() ? text : std::string_view("", 0);
    } else {
      bool seen = false;
      for (auto& [k, v] : sparse) seen = seen || k == *n;
      if (!seen) sparse.emplace_back(*n, text);
    }
  }
  return block;
}

std::string_view ScriptBlock::CommandOfLine(std::int64_t n) const {
  if (n >= 0 && static_cast<std::uint64_t>(n) < byNumber_.size()) {
    std::string_view v = byNumber_[static_cast<std::size_t>(n)];
    return v.data() ? v : std::string_view();
  }
  for (const auto& [k, v] : sparse_)
    if (k == n) return v;
  return {};
}

}  // namespace torvan::logic
