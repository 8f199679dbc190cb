// A window's place on the screen over USER32: hidden, shown, minimized, and told of a
// minimize.
#include <windows.h>

#include "platform/toolkit.h"
#include "platform/win32/window_registry.h"

namespace {

HWND hwnd_of(const Window& window) {
    return static_cast<HWND>(window.native());
}

}  // namespace

void Window::hide() {
    ShowWindow(hwnd_of(*this), SW_HIDE);
}

void Window::show_normal() {
    HWND hwnd = hwnd_of(*this);
    ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(hwnd);
}

void Window::minimize() {
    HWND hwnd = hwnd_of(*this);
    ShowWindow(hwnd, IsWindowVisible(hwnd) ? SW_MINIMIZE : SW_SHOWMINNOACTIVE);
}

bool Window::is_minimized() const {
    return IsIconic(hwnd_of(*this)) != FALSE;
}

void Window::on_minimize(std::function<void()> handler) {
    if (WindowState* state = state_of(hwnd_of(*this))) {
        state->on_minimize = std::move(handler);
    }
}
