// The daemon's checks, each in a short-lived child process: the child loads the HTTP
// library, probes, reads the record back, updates it and writes the settings file, hands
// the daemon what the next checks need, and ends. Between two checks the daemon holds no
// HTTP library, TLS or certificate. A child that dies or hangs is one failed check.
#pragma once

#include <functional>

#include "app/update_cycle.h"

// A CheckRunner for `cycle`: runs `work` (the check) in a child process and takes over
// its outcome.
void check_in_child_process(UpdateCycle& cycle, const std::function<void()>& work);
