// ddnsd's service options: registering the system service, removing it, and the daemon's
// run under the service manager (its log to the service's file and the event log).
#pragma once

#include "app/command_line.h"

// Each returns the process's exit code: 0 done, 2 not allowed or not available here
// (nothing changed), 1 the system refused.
int install_daemon_service(const CommandLine& line);
int uninstall_daemon_service();
int run_daemon_service(int argc, char** argv, const CommandLine& line);
