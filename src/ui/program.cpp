// Start-up of the window program: reads the command line, then runs the main window or
// the headless mode.
#include "ui/program.h"

#include "app/command_line.h"
#include "app/headless.h"
#include "platform/event_loop.h"
#include "ui/window_program.h"

int run_program(int argc, char** argv) {
    const CommandLine line = parse_command_line(argc, argv, "ddns");
    int exit_code = 0;
    if (!apply_command_line(line, exit_code)) {
        return exit_code;
    }
    if (line.headless) {
        return run_headless(argc, argv, line);
    }
    Application application(argc, argv);
    WindowProgram program(line);
    run_main_loop();
    return 0;
}
