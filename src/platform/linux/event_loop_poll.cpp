// The message loop without windows, for the daemon: timers and the stop signals over one
// poll() call. Between two ticks the process sleeps; a signal handler only sets the
// transfer abort and writes a byte to a pipe that the loop reads.
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/event_loop.h"
#include "platform/linux/stop_signals.h"
#include "platform/timer_schedule.h"

namespace {

struct LoopState {
    bool quit = false;
    int exit_code = 0;
    std::function<void()> on_signal;
    bool watch_signals = false;
};

LoopState& loop() {
    static LoopState state;
    return state;
}

}  // namespace

struct Application::Impl {};

Application::Application(int& /*argc*/, char** /*argv*/, bool /*headless*/)
    : impl_(std::make_unique<Impl>()) {
    // A reader of our output that goes away must not end the program: writes just fail.
    ::signal(SIGPIPE, SIG_IGN);
}

Application::~Application() = default;

int run_main_loop() {
    LoopState& state = loop();
    state.quit = false;
    while (!state.quit) {
        const int signals = state.watch_signals ? stop_signal_pipe() : -1;
        pollfd entry{signals, POLLIN, 0};
        const int timeout = next_timer_wait_ms();
#ifdef __GLIBC__
        // A long sleep ahead: what the last check freed goes back to the system.
        if (timeout < 0 || timeout > 1000) {
            malloc_trim(0);
        }
#endif
        const int ready = ::poll(&entry, signals >= 0 ? 1 : 0, timeout);
        if (ready < 0 && errno != EINTR) {
            // Not a stop anyone asked for: a service manager must see a failure.
            std::fprintf(stderr, "poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (ready > 0 && (entry.revents & POLLIN) != 0) {
            drain_stop_signal_pipe();
            if (state.on_signal) {
                state.on_signal();
            }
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
    if (stop_signal_pipe() < 0) {
        return;
    }
    loop().on_signal = std::move(handler);
    loop().watch_signals = true;
}

bool run_pending_termination_handler() {
    if (!loop().watch_signals || !take_pending_stop_signal()) {
        return false;
    }
    if (loop().on_signal) {
        loop().on_signal();
    }
    return true;
}
