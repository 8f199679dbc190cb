// The message loop without windows, for the daemon on Windows: the timers and the stop
// requests over one wait on an event. Ctrl-C, Ctrl-Break and the console closing arrive
// on a thread of the system's, which only sets the transfer abort and the event.
#include <windows.h>

#include <cstdio>

#include "platform/event_loop.h"
#include "platform/timer_schedule.h"
#include "platform/win32/stop_request.h"

namespace {

struct LoopState {
    bool quit = false;
    int exit_code = 0;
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

void wake_loop() {
    SetEvent(wake_event());
}

}  // namespace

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
        if (woken == WAIT_OBJECT_0 && run_pending_stop_request()) {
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
    if (wake_event() == nullptr) {
        return;
    }
    take_stop_requests(std::move(handler), wake_loop);
}

bool run_pending_termination_handler() {
    return run_pending_stop_request();
}
