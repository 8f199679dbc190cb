// Work run in a short-lived child process that hands back a message and ends, so that
// what the work loads (the HTTP library, TLS, certificates) goes away with the child and
// the caller holds none of it between two runs. The daemon runs each check this way.
// Linux: fork(). Windows has no such run: its HTTP service is a system library that every
// program maps anyway, so there the caller runs the work itself.
#pragma once

#include <functional>

#include "base/text.h"

struct IsolatedRun {
    enum class End {
        finished,     // the work returned; `message` is what it handed back
        crashed,      // the child ended without a message: killed by `signal`, or `exit_code`
        timed_out,    // still running at the deadline: killed
        stopped,      // a stop was asked meanwhile and the child ended without a message
        not_started,  // no child could be made
    };
    End end = End::not_started;
    Bytes message;
    int signal = 0;  // 0 when the child exited on its own
    int exit_code = 0;
};

// False where the system offers no such run (Windows).
bool can_run_isolated();

// How long a child told to stop may take to end before it is killed.
constexpr int kIsolatedStopGraceMs = 1000;

// Runs `work` in a child process and waits for it to end, at most `deadline_ms`. A stop
// asked meanwhile (request_transfer_abort, which the stop signals call) reaches the child
// at once as its own abort request: the work sees it as it would in this process. The
// child writes to the standard streams itself; the caller writes nothing while it waits,
// so lines stay in order.
IsolatedRun run_isolated(const std::function<Bytes()>& work, int deadline_ms);
