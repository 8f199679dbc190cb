// The window program's icon in the system tray: its tooltip tells how the update cycle
// stands, a left click shows or hides the main window, and its menu shows the window,
// starts and stops the cycle through the window's own buttons, turns start at login on
// and off, and ends the program. A cycle that stops by itself also says so by the icon.
#pragma once

#include "platform/toolkit.h"

class MainWindow;

class ProgramTray {
  public:
    // `login_arguments`: what the start-at-login entry passes to the program.
    ProgramTray(MainWindow& main_window, TextArray login_arguments);
    ~ProgramTray();
    ProgramTray(const ProgramTray&) = delete;
    ProgramTray& operator=(const ProgramTray&) = delete;

    TrayIcon& icon() { return icon_; }

  private:
    void show_or_hide_window();
    void hide_into_tray();
    void switch_start_at_login();
    void show_cycle_state(const Text& halt_message);

    MainWindow& main_;
    TextArray login_arguments_;
    TrayIcon icon_;
    int start_at_login_item_ = -1;
};
