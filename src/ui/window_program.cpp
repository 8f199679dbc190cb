// Opening the window program.
#include "ui/window_program.h"

#include "app/update_cycle.h"

// main_window_ is declared before tray_, so it is built before the tray takes a reference to it.
WindowProgram::WindowProgram(const CommandLine& line)
    : tray_(main_window_, start_at_login_arguments(line)), start_soon_("启动") {
    if (line.demo_fast) {
        main_window_.cycle().set_check_period(kDemoCheckPeriodMs);
    }
    MainWindowStart start = MainWindowStart::shown;
    if (line.minimized) {
        // With a tray icon the window can start hidden; without one it starts minimized, so it can
        // still be restored.
        start = tray_.icon().is_shown() ? MainWindowStart::hidden : MainWindowStart::minimized;
    }
    main_window_.window().show_as_main(start);
    if (line.start) {
        // The period is set to 0 first, so the click happens only once.
        start_soon_.on_tick([this] {
            start_soon_.set_period(0);
            main_window_.start_button().click();
        });
        start_soon_.set_period(1);
    }
}
