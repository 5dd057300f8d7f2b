/*
 * Adds up several Prometheus texts into one. SumFigures walks each text line by line: HELP and
 * TYPE lines choose the current family, and sample lines add to that family's series under their
 * full name and labels. The families, shared by all texts, keep the order in which they first
 * appeared, and the output is written from them once all texts are read.
 */
#include "dataserver/figures_sum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace torvan::dataserver {

namespace {

// index gives the place of a key in series, which itself keeps the order of first appearance that
// a hash map would lose.
struct Family {
  std::vector<std::string> comments;
  std::vector<std::pair<std::string, double>> series;
  std::unordered_map<std::string, std::size_t> index;
};

// The family a "# HELP name …" or "# TYPE name …" line speaks of.
std::string FamilyOfComment(std::string_view line) {
  std::string_view rest = line.substr(line.find(' ', 2) + 1);
  return std::string(rest.substr(0, rest.find(' ')));
}

std::string Number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // The shortest text that reads back as the same number, as the workers' own texts have it.
  char buf[64];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

}  // namespace

std::string SumFigures(const std::vector<std::string>& texts) {
  std::vector<std::string> order;
  std::unordered_map<std::string, Family> families;
  auto familyNamed = [&](const std::string& name) -> Family& {
    auto [it, added] = families.try_emplace(name);
    if (added) order.push_back(name);
    return it->second;
  };
  for (const auto& text : texts) {
    // Samples belong to the family declared last above them (a histogram's _bucket, _sum, _count).
    std::string current;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      start = end + 1;
      if (line.empty()) continue;
      if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
        current = FamilyOfComment(line);
        Family& f = familyNamed(current);
        if (std::find(f.comments.begin(), f.comments.end(), line) == f.comments.end()) f.comments.emplace_back(line);
        continue;
      }
      if (line.front() == '#') continue;
      // The last space, because label values may hold spaces themselves: a{b="x y"} 3 splits into
      // the key a{b="x y"} and the value 3.
      const std::size_t space = line.rfind(' ');
      if (space == std::string_view::npos) continue;
      std::string key(line.substr(0, space));
      const double value = std::strtod(std::string(line.substr(space + 1)).c_str(), nullptr);
      // A sample above any declaration opens a family named by its text before the labels.
      if (current.empty()) current = key.substr(0, key.find('{'));
      Family& f = familyNamed(current);
      // A new key takes the next free place in series; a known one adds to its place, so 3 from
      // one worker and 4 from another become 7.
      auto [it, added] = f.index.try_emplace(key, f.series.size());
      if (added) f.series.emplace_back(std::move(key), value);
      else f.series[it->second].second += value;
    }
  }
  std::string out;
  for (const auto& name : order) {
    const Family& f = families[name];
    for (const auto& c : f.comments) out += c + "\n";
    for (const auto& [key, value] : f.series) out += key + " " + Number(value) + "\n";
  }
  return out;
}

}  // namespace torvan::dataserver
