// The window program as it runs: the main window with its tray icon, opened as the
// command line asks (--minimized), and started by itself (--start).
#pragma once

#include "app/command_line.h"
#include "platform/event_loop.h"
#include "ui/main_window.h"
#include "ui/program_tray.h"

class WindowProgram {
  public:
    explicit WindowProgram(const CommandLine& line);

    MainWindow& main_window() { return main_window_; }
    ProgramTray& tray() { return tray_; }

  private:
    MainWindow main_window_;
    ProgramTray tray_;
    // --start presses the start button from the message loop, once the window is up,
    // where a close during that first check still ends the program.
    Timer start_soon_;
};
