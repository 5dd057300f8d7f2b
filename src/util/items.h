#pragma once
// Cutting texts into separated pieces and editing marked sections of line lists. Marker lines are
// compared whole with ASCII letter case ignored; the first begin and the first end marker count.

#include <string>
#include <string_view>
#include <vector>

#include "util/text_list.h"

namespace torvan::util {

// The n-th piece (from 1) of text cut at separator; n <= 1 gives the first piece, a piece past
// the last or an empty separator gives empty text.
std::string GetItem(std::string_view text, std::string_view separator, int n);

// The pieces of text cut at separator, in order, up to the first empty piece (the way scripts
// give lists of names).
std::vector<std::string> GetItems(std::string_view text, std::string_view separator);

// Replaces the first occurrence of find (case-sensitive), or every occurrence when all is set;
// replaced text is never scanned again. An empty find changes nothing.
void ReplaceText(std::string& text, std::string_view find, std::string_view replacement, bool all);
std::string ReplacedText(std::string_view text, std::string_view find, std::string_view replacement,
                         bool all = true);

// Where a marked section lies in a list: indices of the first begin and first end marker lines.
struct SectionBounds {
  int begin = -1;
  int end = -1;
  bool found() const { return begin >= 0 && end >= 0; }
  // First and one-past-last line of the section's content (empty when the end comes first).
  std::size_t first() const { return static_cast<std::size_t>(begin) + 1; }
  std::size_t last() const { return end > begin ? static_cast<std::size_t>(end) : first(); }
};
SectionBounds FindSection(const TextList& list, std::string_view beginMarker,
                          std::string_view endMarker);

int GetTaggedLines(const TextList& source, TextList& dest, std::string_view beginMarker,
                   bool withMarkers, std::string_view subTag, std::string_view endMarker);
std::string GetTaggedValue(const TextList& source, std::string_view beginMarker,
                           std::string_view endMarker, std::string& value, std::string_view name);
std::string GetTaggedValue(const TextList& source, std::string_view beginMarker,
                           std::string_view endMarker, std::string_view name);
bool AddTaggedLine(TextList& list, std::string_view line, std::string_view beginMarker,
                   std::string_view endMarker);
bool DeleteTaggedLines(TextList& list, std::string_view beginMarker, std::string_view endMarker);
bool DeleteTaggedValue(TextList& list, std::string_view name, std::string_view beginMarker,
                       std::string_view separator, std::string_view endMarker);
bool SetTaggedValue(TextList& list, std::string_view name, std::string_view value, bool create,
                    std::string_view separator, std::string_view endMarker,
                    std::string_view beginMarker);
int InsertTaggedLines(TextList& list, const TextList& lines, std::string_view beginMarker,
                      std::string_view endMarker);
int ReplaceTaggedLines(TextList& list, const TextList& lines, std::string_view beginMarker,
                       std::string_view endMarker);

}  // namespace torvan::util
