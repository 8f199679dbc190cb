// The daemon's entry: the headless mode, without any toolkit, or the system service.
#include "app/command_line.h"
#include "app/headless.h"
#include "app/service_commands.h"

int main(int argc, char** argv) {
    const CommandLine line = parse_command_line(argc, argv, "ddnsd");
    int exit_code = 0;
    if (!apply_command_line(line, exit_code)) {
        return exit_code;
    }
    if (line.install_service) {
        return install_daemon_service(line);
    }
    if (line.uninstall_service) {
        return uninstall_daemon_service();
    }
    if (line.service) {
        return run_daemon_service(argc, argv, line);
    }
    return run_headless(argc, argv, line);
}
