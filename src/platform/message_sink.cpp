// The message sink of events.h.
#include "platform/message_sink.h"

#include <utility>

#include "platform/events.h"

namespace {

// One sink for the whole process. It stays empty until set_message_sink() fills it.
MessageSink& sink() {
    static MessageSink instance;
    return instance;
}

}  // namespace

void set_message_sink(MessageSink new_sink) {
    sink() = std::move(new_sink);
}

bool deliver_to_message_sink(const Text& text) {
    if (!sink()) {
        // With no sink set, the caller shows the message itself.
        return false;
    }
    sink()(text);
    return true;
}
