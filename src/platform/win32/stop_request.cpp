// Stop requests on Windows: the console's control handler, a pending flag the loop takes,
// and an event a closing console waits on until the loop has logged its last line.
#include "platform/win32/stop_request.h"

#include <windows.h>

#include <atomic>

#include "platform/transfer_abort.h"

namespace {

// Windows ends the process when the handler of a console closing returns, and gives it
// five seconds at most.
constexpr DWORD kClosingGraceMs = 2000;

struct StopState {
    std::function<void()> handler;
    bool taken = false;
};

StopState& state() {
    static StopState stops;
    return stops;
}

std::atomic<bool> g_pending{false};
std::atomic<void (*)()> g_wake{nullptr};

HANDLE handled_event() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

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

}  // namespace

void request_daemon_stop() {
    request_transfer_abort();
    ResetEvent(handled_event());
    g_pending.store(true);
    if (void (*wake)() = g_wake.load()) {
        wake();
    }
}

bool wait_until_stop_handled(unsigned milliseconds) {
    return WaitForSingleObject(handled_event(), milliseconds) == WAIT_OBJECT_0;
}

void take_stop_requests(std::function<void()> handler, void (*wake)()) {
    handled_event();
    state().handler = std::move(handler);
    g_wake.store(wake);
    if (!state().taken) {
        // Without a console (a service) only request_daemon_stop() asks.
        SetConsoleCtrlHandler(on_console_control, TRUE);
        state().taken = true;
    }
    // A stop asked for before the loop took them is not lost.
    if (g_pending.load()) {
        wake();
    }
}

bool run_pending_stop_request() {
    if (!state().taken || !g_pending.exchange(false)) {
        return false;
    }
    if (state().handler) {
        state().handler();
    }
    SetEvent(handled_event());
    return true;
}
