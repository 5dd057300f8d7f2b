#pragma once
// Flow control: order lists, branch lists, loops, jumps and subroutine runs.

#include <string>
#include <string_view>

namespace torvan::logic {

class Run;

// GetDotString: expands the ranges a..b of a comma-separated list (b >= a + 2 gives a, a+1 ... b;
// otherwise a, b); a range end that is not an integer makes the whole list "-1". Ranges are
// expanded only as far as a run can ever reach: the text stops after a few thousand entries.
std::string GetDotString(std::string_view list);

// Installs a branch list: puts a loop body aside the first time inside a loop, then makes the
// expanded list the order list with its first entry next.
void InstallBranchList(Run& run, std::string_view list);

// The evaluation of ExpressTheOneLogical's condition: 1 true, 0 false, -1 neither. Operands are
// taken as given (already substituted), except code "9", which substitutes each entry itself.
int EvaluateCondition(Run& run, std::string_view code, const std::string& left,
                      const std::string& right);

}  // namespace torvan::logic
