// The timers of a message loop without windows (the daemon's, on every system): when the
// next one is due, and running those that are.
#pragma once

// Milliseconds until the next running timer is due, rounded up; -1 when none runs.
int next_timer_wait_ms();
// Runs the handler of every timer that is due. Missed ticks are not queued: the next one
// is a period after this one.
void run_due_timers();
