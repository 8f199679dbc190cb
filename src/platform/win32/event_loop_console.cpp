// The message loop without windows, for the daemon on Windows: the timers and the stop
// requests over one wait on an event. Ctrl-C, Ctrl-Break and the console closing arrive
// on a thread of the system's, which only sets the transfer abort and the event.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/event_loop.h"
#include "platform/timer_schedule.h"
#include "platform/transfer_abort.h"
#include "platform/win32/stop_request.h"

namespace {

// Windows ends the process when the handler of a console closing returns, and gives it
// five seconds at most.
constexpr unsigned kClosingGraceMs = 2000;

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

// Auto-reset: one wake per request.
HANDLE wake_event() {
    static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event;
}

HANDLE stop_handled_event() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

std::atomic<bool> g_stop_pending{false};

BOOL WINAPI on_console_control(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            request_daemon_stop();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            request_daemon_stop();
            // The process ends when this returns: let the loop stop the cycle and log
            // its last line first.
            wait_until_stop_handled(kClosingGraceMs);
            return TRUE;
        default:
            return FALSE;
    }
}

void run_stop_handler() {
    if (loop().on_stop) {
        loop().on_stop();
    }
    SetEvent(stop_handled_event());
}

}  // namespace

void request_daemon_stop() {
    request_transfer_abort();
    ResetEvent(stop_handled_event());
    g_stop_pending.store(true);
    SetEvent(wake_event());
}

bool wait_until_stop_handled(unsigned milliseconds) {
    return WaitForSingleObject(stop_handled_event(), milliseconds) == WAIT_OBJECT_0;
}

struct Application::Impl {};

// Nothing to start: the stop requests are taken once a handler is given for them.
Application::Application(int& /*argc*/, char** /*argv*/, bool /*headless*/)
    : impl_(std::make_unique<Impl>()) {}

Application::~Application() = default;

int run_main_loop() {
    LoopState& state = loop();
    state.quit = false;
    while (!state.quit) {
        const int timeout = next_timer_wait_ms();
        const DWORD woken =
            WaitForSingleObject(wake_event(), timeout < 0 ? INFINITE : static_cast<DWORD>(timeout));
        if (woken == WAIT_FAILED) {
            // Not a stop anyone asked for: a service manager must see a failure.
            std::fprintf(stderr, "WaitForSingleObject: error %lu\n", GetLastError());
            return 1;
        }
        if (woken == WAIT_OBJECT_0 && state.watch_stops && g_stop_pending.exchange(false)) {
            run_stop_handler();
            continue;
        }
        run_due_timers();
    }
    return state.exit_code;
}

void quit_main_loop(int exit_code) {
    loop().quit = true;
    loop().exit_code = exit_code;
}

void on_termination_signal(std::function<void()> handler) {
    if (wake_event() == nullptr || stop_handled_event() == nullptr) {
        return;
    }
    loop().on_stop = std::move(handler);
    if (!loop().watch_stops) {
        // Without a console (a service) only request_daemon_stop() asks.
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
