// The window program's message loop over USER32: timers (SetTimer on a hidden message
// window), the loop itself with the dialog keys, and the stop requests of ddns.exe
// --headless (Ctrl-C, Ctrl-Break, the console closing, taskkill, the session's end).
#include <windows.h>

#include <atomic>
#include <map>

#include "platform/event_loop.h"
#include "platform/toolkit.h"
#include "platform/win32/gui_shared.h"
#include "platform/win32/parent_console.h"
#include "platform/win32/stop_request.h"

namespace {

constexpr wchar_t kMessageWindowClass[] = L"DdnsToolkitMessages";
constexpr wchar_t kHeadlessWindowClass[] = L"DdnsHeadless";
// Windows ends the process when the session's end has been answered.
constexpr DWORD kSessionEndGraceMs = 2000;

struct LoopState {
    bool quit = false;
    int exit_code = 0;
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

void wake_loop() {
    PostMessageW(g_message_window.load(), kStopRequestMessage, 0, 0);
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
        run_pending_stop_request();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Without a window and without a console of its own, ddns.exe --headless hears of a stop
// through a hidden top-level window: WM_CLOSE (taskkill without /F) and the session's end.
// The window has a thread of its own, as the console's handler has, so a stop reaches a
// transfer under way at once.
LRESULT CALLBACK headless_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            request_daemon_stop();
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wparam != FALSE) {
                // The process ends when this returns: let the loop log its last line first.
                request_daemon_stop();
                wait_until_stop_handled(kSessionEndGraceMs);
            }
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

// A window of its own class, invisible: `parent` HWND_MESSAGE for one that only takes
// messages, none for a top-level one.
HWND create_plain_window(const wchar_t* class_name, WNDPROC procedure, const wchar_t* title,
                         DWORD style, HWND parent) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = class_name;
    RegisterClassExW(&wc);
    return CreateWindowExW(0, class_name, title, style, 0, 0, 0, 0, parent, nullptr, wc.hInstance,
                           nullptr);
}

DWORD WINAPI headless_window_thread(void* /*unused*/) {
    if (create_plain_window(kHeadlessWindowClass, headless_window_proc, L"ddns", WS_OVERLAPPED,
                            nullptr) == nullptr) {
        return 1;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
    }
    return 0;
}

void start_headless_window() {
    if (HANDLE thread = CreateThread(nullptr, 0, headless_window_thread, nullptr, 0, nullptr)) {
        CloseHandle(thread);
    }
}

}  // namespace

HWND toolkit_message_window() {
    if (HWND existing = g_message_window.load()) {
        return existing;
    }
    HWND hwnd = create_plain_window(kMessageWindowClass, message_window_proc, L"", 0, HWND_MESSAGE);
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
    if (headless) {
        start_headless_window();
    } else {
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
    take_stop_requests(std::move(handler), wake_loop);
}

bool run_pending_termination_handler() {
    return run_pending_stop_request();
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
