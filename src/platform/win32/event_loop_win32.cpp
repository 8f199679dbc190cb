// The window program's message loop over USER32: timers (SetTimer on a hidden message
// window), the loop itself with the dialog keys, and the stop requests of a console for
// ddns.exe --headless (Ctrl-C, Ctrl-Break, the console closing).
#include <windows.h>

#include <atomic>
#include <map>

#include "platform/event_loop.h"
#include "platform/toolkit.h"
#include "platform/transfer_abort.h"
#include "platform/win32/gui_shared.h"
#include "platform/win32/parent_console.h"

namespace {

constexpr wchar_t kMessageWindowClass[] = L"DdnsToolkitMessages";
// Windows ends the process when the handler of a console closing returns.
constexpr DWORD kClosingGraceMs = 2000;

struct LoopState {
    bool quit = false;
    int exit_code = 0;
    std::function<void()> on_stop;
    bool watch_stops = false;
};

LoopState& loop() {
    static LoopState state;
    return state;
}

std::map<UINT_PTR, Timer*>& timers() {
    static std::map<UINT_PTR, Timer*> by_id;
    return by_id;
}

std::atomic<HWND> g_message_window{nullptr};
std::atomic<bool> g_stop_pending{false};

HANDLE stop_handled_event() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

void run_stop_handler() {
    if (loop().on_stop) {
        loop().on_stop();
    }
    SetEvent(stop_handled_event());
}

LRESULT CALLBACK message_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER) {
        auto found = timers().find(wparam);
        if (found != timers().end()) {
            found->second->fire();
        }
        return 0;
    }
    if (message == kStopRequestMessage) {
        if (g_stop_pending.exchange(false)) {
            run_stop_handler();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Runs on a thread of the system's: it only aborts the transfer and wakes the loop.
BOOL WINAPI on_console_control(DWORD type) {
    request_transfer_abort();
    ResetEvent(stop_handled_event());
    g_stop_pending.store(true);
    PostMessageW(g_message_window.load(), kStopRequestMessage, 0, 0);
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        // Let the loop stop the cycle and log its last line before the process ends.
        WaitForSingleObject(stop_handled_event(), kClosingGraceMs);
    }
    return TRUE;
}

}  // namespace

HWND toolkit_message_window() {
    if (HWND existing = g_message_window.load()) {
        return existing;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = message_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kMessageWindowClass;
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
    g_message_window.store(hwnd);
    return hwnd;
}

void dispatch_message(MSG& msg) {
    if (!admit_message(msg)) {
        return;
    }
    // Tab, the arrow keys among radio buttons, Escape in a settings window.
    HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && is_toolkit_window(root) && IsDialogMessageW(root, &msg)) {
        return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

struct Application::Impl {};

Application::Application(int& /*argc*/, char** /*argv*/, bool headless)
    : impl_(std::make_unique<Impl>()) {
    toolkit_message_window();
    if (!headless) {
        // A console borrowed for the command line's answers would take Ctrl-C meant for
        // the prompt it was started from.
        release_parent_console();
        start_toolkit();
    }
}

Application::~Application() = default;

int run_main_loop() {
    LoopState& state = loop();
    state.quit = false;
    MSG msg;
    while (!state.quit) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            return got == 0 ? static_cast<int>(msg.wParam) : 1;
        }
        dispatch_message(msg);
    }
    return state.exit_code;
}

void quit_main_loop(int exit_code) {
    loop().quit = true;
    loop().exit_code = exit_code;
    PostMessageW(toolkit_message_window(), WM_NULL, 0, 0);
}

void on_termination_signal(std::function<void()> handler) {
    toolkit_message_window();
    loop().on_stop = std::move(handler);
    if (!loop().watch_stops) {
        SetConsoleCtrlHandler(on_console_control, TRUE);
        loop().watch_stops = true;
    }
}

bool run_pending_termination_handler() {
    if (!loop().watch_stops || !g_stop_pending.exchange(false)) {
        return false;
    }
    run_stop_handler();
    return true;
}

struct Timer::Impl {
    UINT_PTR id = 0;
    int period = 0;
};

Timer::Timer(Window& /*window*/, const Text& name) : Timer(name) {}

Timer::Timer(const Text& /*name*/) : impl_(std::make_unique<Impl>()) {
    static UINT_PTR next_id = 1;
    impl_->id = next_id++;
    timers()[impl_->id] = this;
}

Timer::~Timer() {
    KillTimer(toolkit_message_window(), impl_->id);
    timers().erase(impl_->id);
}

int Timer::period() const {
    return impl_->period;
}

void Timer::set_period(int milliseconds) {
    impl_->period = milliseconds < 0 ? 0 : milliseconds;
    if (impl_->period == 0) {
        KillTimer(toolkit_message_window(), impl_->id);
    } else {
        SetTimer(toolkit_message_window(), impl_->id, static_cast<UINT>(impl_->period), nullptr);
    }
}
