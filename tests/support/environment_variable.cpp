/*
 * Sets and removes variables of this process's environment through the C runtime call of each
 * platform.
 */
#include "support/environment_variable.h"

#include <cstdlib>

namespace tamsel::testing {

void set_environment_variable(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  // The final 1 overwrites an existing value.
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

void remove_environment_variable(const std::string& name) {
#ifdef _WIN32
  // An empty value removes the variable there.
  _putenv_s(name.c_str(), "");
#else
  unsetenv(name.c_str());
#endif
}

}  // namespace tamsel::testing
