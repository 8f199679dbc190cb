// Setting the process environment from tests, the same way on every system.
#pragma once

#include <string>

// Windows keeps no empty variables: there an empty value removes the variable.
void set_env_var(const std::string& name, const std::string& value);
void unset_env_var(const std::string& name);
