// The tray icon's menu, click, tooltip and notifications.
#include "ui/program_tray.h"

#include "app/update_cycle.h"
#include "platform/autostart.h"
#include "platform/events.h"
#include "ui/main_window.h"

namespace {

const Text kProgramName = "动态域名";

}  // namespace

ProgramTray::ProgramTray(MainWindow& main_window, TextArray login_arguments)
    : main_(main_window), login_arguments_(std::move(login_arguments)) {
    icon_.add_menu_item("显示窗口", [this] { main_.window().show_normal(); });
    icon_.add_menu_separator();
    icon_.add_menu_item("开始解析", [this] { main_.start_button().click(); });
    const int stop = icon_.add_menu_item("停止解析", [this] { main_.stop_button().click(); });
    icon_.let_item_through_while_busy(stop);  // as the stop button is
    icon_.add_menu_separator();
    start_at_login_item_ =
        icon_.add_check_item("开机自动启动", [this] { switch_start_at_login(); });
    icon_.add_menu_separator();
    // Closing the window ends the program, and aborts a check under way as its close box does.
    const int quit = icon_.add_menu_item("退出", [this] { main_.window().close(); });
    icon_.let_item_through_while_busy(quit);

    // The mark is read from the entry each time: it may have been removed by hand, or
    // written by another copy of the program.
    icon_.on_menu_opening([this] { icon_.set_checked(start_at_login_item_, autostart_enabled()); });
    icon_.set_checked(start_at_login_item_, autostart_enabled());
    icon_.on_click([this] { show_or_hide_window(); });
    main_.window().on_minimize([this] { hide_into_tray(); });
    main_.cycle().on_change([this](const Text& halt_message) { show_cycle_state(halt_message); });
    show_cycle_state(Text());
}

ProgramTray::~ProgramTray() {
    main_.window().on_minimize(nullptr);
    main_.cycle().on_change(nullptr);
}

void ProgramTray::show_or_hide_window() {
    Window& window = main_.window();
    if (window.is_visible() && !window.is_minimized() && icon_.is_shown()) {
        window.hide();
        return;
    }
    window.show_normal();
}

// Without a tray a hidden window could not be brought back: it stays minimized.
void ProgramTray::hide_into_tray() {
    if (icon_.is_shown() && main_.window().is_minimized()) {
        main_.window().hide();
    }
}

void ProgramTray::switch_start_at_login() {
    Text error;
    const bool done =
        autostart_enabled() ? disable_autostart(error) : enable_autostart(login_arguments_, error);
    if (!done) {
        message_box(error);
    }
    icon_.set_checked(start_at_login_item_, autostart_enabled());
}

void ProgramTray::show_cycle_state(const Text& halt_message) {
    icon_.set_tooltip(kProgramName + " - " + main_.cycle().status_line());
    // The message box says it too, but a window hidden in the tray is easily forgotten.
    if (!halt_message.empty()) {
        icon_.notify(kProgramName + "已停止解析", halt_message);
    }
}
