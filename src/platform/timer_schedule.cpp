// Timers without windows: each one a due time on the steady clock, checked by the loop.
#include "platform/timer_schedule.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/event_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

// A timer's state as the schedule sees it; a period of 0 means stopped.
struct Scheduled {
    Timer* owner = nullptr;
    int period = 0;
    Clock::time_point due;
};

// Every live timer, as a function-local static, so it exists before any Timer is built.
std::vector<Scheduled*>& timers() {
    static std::vector<Scheduled*> list;
    return list;
}

}  // namespace

struct Timer::Impl : Scheduled {};

Timer::Timer(const Text& /*name*/) : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    timers().push_back(impl_.get());
}

// Leaving the list lets run_due_timers skip a timer a handler deleted, since it rechecks
// membership.
Timer::~Timer() {
    std::erase(timers(), static_cast<Scheduled*>(impl_.get()));
}

int Timer::period() const {
    return impl_->period;
}

void Timer::set_period(int milliseconds) {
    // A negative period becomes 0, which stops the timer; each call restarts the wait from now.
    impl_->period = std::max(0, milliseconds);
    impl_->due = Clock::now() + std::chrono::milliseconds(impl_->period);
}

int next_timer_wait_ms() {
    const Clock::time_point now = Clock::now();
    int wait = -1;
    for (const Scheduled* timer : timers()) {
        if (timer->period <= 0) {
            continue;
        }
        // Rounded up so the loop never wakes before the due time: 2.3 ms left gives 3.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(timer->due - now).count();
        // An overdue timer waits 0, not a negative time.
        const int this_wait = static_cast<int>(std::max<long long>(0, left));
        wait = wait < 0 ? this_wait : std::min(wait, this_wait);
    }
    return wait;
}

void run_due_timers() {
    const Clock::time_point now = Clock::now();
    // A handler may stop, start or delete timers: work on a copy, and check each again.
    const std::vector<Scheduled*> due = timers();
    for (Scheduled* timer : due) {
        if (std::find(timers().begin(), timers().end(), timer) == timers().end() ||
            timer->period <= 0 || now < timer->due) {
            continue;
        }
        // Set before firing, so a handler that calls set_period keeps its own due time.
        timer->due = now + std::chrono::milliseconds(timer->period);
        timer->owner->fire();
    }
}
