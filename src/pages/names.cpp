#include "pages/names.h"

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "util/text.h"

namespace torvan::pages {

static bool KeptWhole(std::string_view name) {
  return name.find("ShareList") != std::string_view::npos ||
         name.find("ShareValue") != std::string_view::npos || util::StartsWith(name, "VYXabs");
}

std::string GetRealControlName(std::string_view DesignName, int PageCount) {
  return GetRealControlName(DesignName, std::string_view(std::to_string(PageCount)));
}

std::string GetRealControlName(std::string_view DesignName, std::string_view PageCount) {
  std::string r(DesignName);
  if (KeptWhole(DesignName)) return r;
  r += '_';
  r += PageCount;
  return r;
}

void GetDesignControlName(std::string_view RealControlName, std::string& DesignName,
                          int& PageCount) {
  if (KeptWhole(RealControlName)) {
    DesignName = std::string(RealControlName);
    return;
  }
  auto p = RealControlName.rfind('_');
  if (p == std::string_view::npos) {
    DesignName.clear();
    PageCount = util::StrToIntDef(RealControlName, -1);
    return;
  }
  DesignName = std::string(RealControlName.substr(0, p));
  PageCount = util::StrToIntDef(RealControlName.substr(p + 1), -1);
}

std::string CutCopySuffix(std::string_view name) {
  return std::string(name.substr(0, name.find(kCopySuffix)));
}

// --- Copy definitions ---------------------------------------------------------------------------

namespace {

// Collects sections the way repeated InsertTaggedLines calls do: a section is appended with its
// markers the first time and later insertions go in front of its content. Insertions are kept as
// views of the page and laid out backwards at the end, so many of them cost no more than one.
class SectionWriter {
 public:
  explicit SectionWriter(std::size_t maxLines) : maxLines_(maxLines) {}
  bool full() const { return total_ >= maxLines_; }
  void insert(std::string_view sectionName, Lines lines) {
    if (full()) return;
    section(sectionName).front.push_back(lines);
    total_ += lines.size() + 2;
  }
  void add(std::string_view sectionName, std::string line) {
    section(sectionName).back.push_back(std::move(line));
    total_ += 3;
  }
  void writeTo(util::TextList& out) const {
    auto& v = out.lines();
    for (const auto& s : sections_) {
      v.push_back(BeginMarker(s.name));
      for (auto it = s.front.rbegin(); it != s.front.rend(); ++it) v.insert(v.end(), it->begin(), it->end());
      v.insert(v.end(), s.back.begin(), s.back.end());
      v.push_back(EndMarker(s.name));
    }
  }

 private:
  struct Section {
    std::string name;
    std::vector<Lines> front;        // insertions, the latest first in the result
    std::vector<std::string> back;   // additions after them, in order
  };
  Section& section(std::string_view name) {
    auto [it, added] = index_.try_emplace(util::LowerCase(name), sections_.size());
    if (added) sections_.push_back({std::string(name), {}, {}});
    return sections_[it->second];
  }
  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> index_;
  std::size_t maxLines_;
  std::size_t total_ = 0;
};

struct CopyWalker {
  const PageDefinition& page;
  SectionWriter out;
  std::unordered_set<std::string> active;

  void block(std::string_view name) {
    std::string s(kControlPrefix);
    s += name;
    out.insert(s, page.namedSection(s));
  }

  // A container's own block, its list section when non-empty, and then what the list holds.
  void container(std::string_view type, std::string_view name) {
    block(name);
    std::string listName(type);
    listName += '_';
    listName += name;
    std::string key = util::LowerCase(listName);
    if (!active.insert(key).second) return;
    Lines list = page.namedSection(listName);
    if (!list.empty()) out.insert(listName, list);
    bool tabs = type == kTypePageControl;
    for (const auto& line : list) {
      // Containers listed many times over fill the writer long before the walk would end.
      if (out.full()) break;
      auto p = line.find('=');
      std::string_view childName = std::string_view(line).substr(0, p);
      std::string_view childType =
          p == std::string::npos ? std::string_view() : std::string_view(line).substr(p + 1);
      if (tabs) {
        container(kTypeTabSheet, childName);
        // Building a sheet reads the list named by the sheet name cut at its last "_": a copy
        // of the page control needs that one too, or its sheets would come out empty.
        if (auto cut = childName.rfind('_'); cut != std::string_view::npos) {
          std::string_view sheet = childName.substr(0, cut);
          std::string sheetList(kTypeTabSheet);
          sheetList += '_';
          sheetList += sheet;
          if (!page.namedSection(sheetList).empty()) container(kTypeTabSheet, sheet);
        }
      } else if (childType == kTypeControl)
        block(childName);
      else
        container(childType, childName);
    }
    active.erase(key);
  }
};

}  // namespace

void GetCopyControlInfo(const PageDefinition& SourcePageFile, util::TextList& CopyControlFile,
                        std::string_view Controlname, std::string_view ControlType,
                        std::size_t maxLines) {
  CopyControlFile.clear();
  CopyWalker w{SourcePageFile, SectionWriter(maxLines), {}};
  std::string name(Controlname);
  if (ControlType == "0")
    w.out.add(kControlsSection, name + "=Control");
  else if (ControlType == "1")
    w.out.add(kControlsSection, name + "=Panel");
  else if (ControlType == "2")
    w.out.add(kControlsSection, name + "=PageControl");
  if (ControlType == "0")
    w.block(Controlname);
  else if (ControlType == "1")
    w.container(kTypePanel, Controlname);
  else if (ControlType == "2")
    w.container(kTypePageControl, Controlname);
  w.out.writeTo(CopyControlFile);
}

}  // namespace torvan::pages
