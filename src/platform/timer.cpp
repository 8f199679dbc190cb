// What every backend's timer shares: the handler a tick runs.
#include <utility>

#include "platform/event_loop.h"

void Timer::on_tick(std::function<void()> handler) {
    handler_ = std::move(handler);
}

void Timer::fire() {
    if (handler_) {
        handler_();
    }
}
