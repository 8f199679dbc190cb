// The daemon as a system service: registering it with the service manager, removing it,
// running under that manager, and the service's own log (a capped file and the system's
// event log). Only Windows has one here; elsewhere every call says "not available".
#pragma once

#include <functional>

#include "base/text.h"

enum class ServiceStatus { done, not_available, not_administrator, failed };

struct ServiceResult {
    ServiceStatus status = ServiceStatus::done;
    Text detail;  // GBK; what failed, for the message
};

// The settings file a service uses when the command line names none; empty when there
// is no service manager.
Text default_service_settings_file();

// Registers this executable as the service, started with `--service --config
// settings_file`, and makes the settings folder readable by administrators, the system
// and the service only. Changes nothing without administrator rights.
ServiceResult install_service(const Text& settings_file);
// Stops the service when it runs, then removes it.
ServiceResult uninstall_service();

// Runs `daemon` under the service manager and returns the process's exit code. The
// manager's Stop and Shutdown ask the daemon's loop to stop. `daemon` returns the
// daemon's exit code: 0 stopped, 2 the settings or account must change (the service stops
// and is not restarted), any other a failure the manager restarts the service after.
int run_as_service(const std::function<int()>& daemon);

// The service's log file, capped, one older file kept. `piece` is GBK.
void append_to_service_log(const Text& piece);
// One entry in the system's event log, under the service's source.
enum class ServiceEvent { information, error };
void report_service_event(ServiceEvent kind, const Text& gbk);
