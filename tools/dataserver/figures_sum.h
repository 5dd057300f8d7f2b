#pragma once
// The /metrics text of a server of several worker processes: the figures of every worker in the
// Prometheus text format, added up series by series.

#include <string>
#include <vector>

namespace torvan::dataserver {

// One text in which each series (same name and labels) carries the sum of its values across
// `texts`; each family's "# HELP" and "# TYPE" lines come once, its series together below them,
// in the order they first appear.
std::string SumFigures(const std::vector<std::string>& texts);

}  // namespace torvan::dataserver
