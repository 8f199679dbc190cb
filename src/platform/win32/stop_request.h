// The stops a Windows program takes from outside: Ctrl-C, Ctrl-Break and the console
// closing, and a service's Stop control. Shared by the two Windows loops: a request only
// aborts the transfer and wakes the loop, which runs the termination handler itself.
#pragma once

#include <functional>

// Aborts the transfer under way and wakes the loop, which then runs the termination
// handler. Safe from any thread.
void request_daemon_stop();
// Waits until the loop has run that handler, at most `milliseconds`; true when it has.
bool wait_until_stop_handled(unsigned milliseconds);

// For the loops: from now on the console's stops are taken, `handler` is what a stop
// runs, and `wake` (called on the requesting thread) wakes the loop.
void take_stop_requests(std::function<void()> handler, void (*wake)());
// Runs the handler when a stop is pending, on the loop's thread; true when it ran.
bool run_pending_stop_request();
