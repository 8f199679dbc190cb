// The stop the daemon's loop takes from Ctrl-C, Ctrl-Break and the console closing, open
// to the other ways Windows asks a program to stop (a service's Stop control).
#pragma once

// Aborts the transfer under way and wakes the loop, which then runs the termination
// handler. Safe from any thread.
void request_daemon_stop();
// Waits until the loop has run that handler, at most `milliseconds`; true when it has.
bool wait_until_stop_handled(unsigned milliseconds);
