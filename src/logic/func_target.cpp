/*
 * Checks that a control exists before writing; share names skip that lookup, and a missing control
 * leaves everything unwritten.
 */
#include "logic/func_target.h"

#include "logic/host.h"
#include "logic/macros.h"
#include "logic/run.h"

namespace torvan::logic {

bool WriteTarget(Run& run, std::string_view target, std::string_view value) {
  if (!IsShareName(target) && !run.host().FindControl(target, run.PageCount())) return false;
  run.host().SetMyCreateControlValue(run.page(), target, value);
  return true;
}

}  // namespace torvan::logic
