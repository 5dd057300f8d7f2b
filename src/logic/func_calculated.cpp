// The Calculated command: the evaluator's result written into a target.

#include <string>

#include "logic/calculate.h"
#include "logic/command_table.h"
#include "logic/func_target.h"
#include "logic/run.h"

namespace torvan::logic {

// Command: Calculated(expression;target;decimals;rounding)
// Arguments: expression - substituted arithmetic text; target - control or share value;
//   decimals - digits after the point (default 2); rounding - round, roundClassic, trunc, ceil,
//   floor (used when decimals is 0; default round)
// Effect: evaluates the expression and writes the formatted result into the target.
void Cmd_Calculated(Run& run, std::string_view /*text*/) {
  const std::string expression = run.SubstitutedArg(1);
  const std::string target = run.Arg(2);
  std::string decimalsText = run.Arg(3);
  if (decimalsText.empty()) decimalsText = "2";
  std::string rounding = run.Arg(4);
  if (rounding.empty()) rounding = "round";
  const int decimals = StrToIntStrict(decimalsText);
  const std::string result = Calculate(expression, decimals, rounding);
  if (!WriteTarget(run, target, result)) run.Fail("没有找到数据存放控件" + target);
}

void BindCalculateCommands(CommandTable& table) { table.Bind(Command::Calculated, &Cmd_Calculated); }

}  // namespace torvan::logic
