// Work in a forked child: its message comes back through a pipe, and its end (exit, crash,
// kill) through waitpid(). The parent polls the pipe and the stop request every 50 ms.
#include "platform/isolated_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "platform/random.h"
#include "platform/transfer_abort.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMilliseconds = 50;
constexpr std::initializer_list<int> kStopSignals = {SIGTERM, SIGINT, SIGHUP};

// In the child a stop only aborts the work: the parent's handlers would also wake the
// parent's loop through the pipe they share.
void on_stop_in_child(int) {
    request_transfer_abort();
}

sigset_t stop_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kStopSignals) {
        sigaddset(&set, signal_number);
    }
    return set;
}

[[noreturn]] void run_child(const std::function<Bytes()>& work, int out, const sigset_t& old,
                            pid_t parent) {
    struct sigaction action = {};
    action.sa_handler = on_stop_in_child;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : kStopSignals) {
        ::sigaction(signal_number, &action, nullptr);
    }
    // A parent that is killed stops its child's work too, as its own stop would.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) {
        request_transfer_abort();
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    reseed_random_numbers();

    const Bytes message = work();
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::write(out, message.data() + sent, message.size() - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::_exit(1);
        }
        sent += static_cast<std::size_t>(n);
    }
    // No destructors, atexit handlers or stdio flushes of what the parent owns.
    ::_exit(0);
}

int milliseconds_until(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, kPollMilliseconds));
}

int wait_for_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

IsolatedRun run_isolated(const std::function<Bytes()>& work, int deadline_ms) {
    IsolatedRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return run;
    }
    // Nothing buffered before the fork may come out twice.
    std::fflush(nullptr);
    // A stop that comes during the fork finds the child's own handler in place.
    const sigset_t stops = stop_signal_set();
    sigset_t old;
    ::sigprocmask(SIG_BLOCK, &stops, &old);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        run_child(work, fds[1], old, parent);
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return run;
    }

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
    Clock::time_point limit = deadline;
    bool told_to_stop = false;
    bool killed = false;
    std::uint8_t buffer[4096];
    for (;;) {
        if (!told_to_stop && transfer_abort_requested()) {
            ::kill(pid, SIGTERM);
            told_to_stop = true;
            limit =
                std::min(deadline, Clock::now() + std::chrono::milliseconds(kIsolatedStopGraceMs));
        }
        if (Clock::now() >= limit) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd entry{fds[0], POLLIN, 0};
        if (::poll(&entry, 1, milliseconds_until(limit)) <= 0) {
            continue;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            break;  // the child closed its end: it has ended
        }
        run.message.insert(run.message.end(), buffer, buffer + n);
    }
    ::close(fds[0]);
    const int status = wait_for_child(pid);

    if (killed) {
        run.end = told_to_stop ? IsolatedRun::End::stopped : IsolatedRun::End::timed_out;
        run.message.clear();
    } else if (WIFSIGNALED(status)) {
        run.end = told_to_stop ? IsolatedRun::End::stopped : IsolatedRun::End::crashed;
        run.signal = WTERMSIG(status);
        run.message.clear();
    } else if (WEXITSTATUS(status) != 0) {
        run.end = IsolatedRun::End::crashed;
        run.exit_code = WEXITSTATUS(status);
        run.message.clear();
    } else {
        run.end = IsolatedRun::End::finished;
    }
    return run;
}

bool can_run_isolated() {
    return true;
}
