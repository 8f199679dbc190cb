// The process environment from tests on Windows: _putenv_s changes the C runtime's copy
// (getenv, the time zone) and the system's (GetEnvironmentVariableW) together.
#include "support/env_vars.h"

#include <stdlib.h>

void set_env_var(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
}

void unset_env_var(const std::string& name) {
    // An empty value removes the variable.
    _putenv_s(name.c_str(), "");
}
