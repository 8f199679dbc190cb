// The process environment from tests, through POSIX setenv.
#include "support/env_vars.h"

#include <stdlib.h>

void set_env_var(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_env_var(const std::string& name) {
    ::unsetenv(name.c_str());
}
