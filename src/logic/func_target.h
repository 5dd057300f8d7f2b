#pragma once
// Writing a command's result into its target (SetMyCreateControlValueEx): a share name
// ("ShareValue[n]", "ShareList(name)") or a control of the run's page.

#include <string_view>

namespace torvan::logic {

class Run;

// Writes the value into the share value or the control; false when neither exists.
bool WriteTarget(Run& run, std::string_view target, std::string_view value);

}  // namespace torvan::logic
