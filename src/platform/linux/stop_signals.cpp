// The self-pipe of the stop signals.
#include "platform/linux/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/transfer_abort.h"

namespace {

// Both ends stay -1 until stop_signal_pipe creates the pipe, so the read loops below do nothing
// before then.
int g_pipe[2] = {-1, -1};

// A signal handler may only do async-signal-safe work: set the flag, write the byte.
void on_stop_signal(int) {
    request_transfer_abort();
    char byte = 1;
    // The write end is non-blocking, so with the pipe full the byte is dropped instead of the
    // handler blocking; one byte already waiting is enough to wake the loop.
    [[maybe_unused]] ssize_t ignored = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

int stop_signal_pipe() {
    // A later call returns the existing read end and does not install the handlers again.
    if (g_pipe[0] >= 0) {
        return g_pipe[0];
    }
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return -1;
    }
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal_number, &action, nullptr);
    }
    return g_pipe[0];
}

bool take_pending_stop_signal() {
    char buffer[16];
    bool taken = false;
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        taken = true;
    }
    return taken;
}

void drain_stop_signal_pipe() {
    char buffer[16];
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}
