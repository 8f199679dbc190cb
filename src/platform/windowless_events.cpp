// Message dispatch and message boxes for a program without windows (the daemon, on every
// system): there is nothing to repaint and no input to drop, and a message goes to the
// sink or to standard error.
#include "platform/console.h"
#include "platform/events.h"
#include "platform/message_sink.h"

namespace {

int g_transfers = 0;

}  // namespace

void pump_pending_input() {}

void keep_windows_painted() {}

void begin_transfer() {
    ++g_transfers;
}

void end_transfer() {
    if (g_transfers > 0) {
        --g_transfers;
    }
}

bool transfer_under_way() {
    return g_transfers > 0;
}

void let_input_through_while_busy(void* /*widget*/) {}

void message_box(const Text& text) {
    if (!deliver_to_message_sink(text)) {
        write_to_console(ConsoleStream::error, text + "\n");
    }
}

std::optional<OpenMessageBox> open_message_box() {
    return std::nullopt;
}

bool answer_message_box(MessageBoxAnswer /*answer*/) {
    return false;
}
