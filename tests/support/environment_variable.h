#pragma once
// Changes to this process's environment, the same on Linux and Windows.
#include <string>

namespace tamsel::testing {

void set_environment_variable(const std::string& name, const std::string& value);
void remove_environment_variable(const std::string& name);

}  // namespace tamsel::testing
