// Where message boxes go instead of the screen (tests, the headless mode): shared by every
// backend of events.h, which set_message_sink() fills.
#pragma once

#include "base/text.h"

// Hands `text` to the sink; false when no sink is set.
bool deliver_to_message_sink(const Text& text);
