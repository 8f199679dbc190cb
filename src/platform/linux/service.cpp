// No service manager to register with: systemd runs ddnsd from its unit file instead.
#include "platform/service.h"

Text default_service_settings_file() {
    return {};
}

ServiceResult install_service(const Text& /*settings_file*/) {
    return {ServiceStatus::not_available, {}};
}

ServiceResult uninstall_service() {
    return {ServiceStatus::not_available, {}};
}

int run_as_service(const std::function<int()>& /*daemon*/) {
    return 2;
}

void append_to_service_log(const Text& /*piece*/) {}

void report_service_event(ServiceEvent /*kind*/, const Text& /*gbk*/) {}
