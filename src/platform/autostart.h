// Starting the window program when the user logs in: one entry per user, written and
// removed without administrator rights (an XDG autostart entry on Linux, the user's Run
// key on Windows). The entry itself is the only record of the choice.
#pragma once

#include "base/text.h"

// True when the user's entry is there, is not switched off, and starts this executable
// (an entry for another copy of the program reads as off).
bool autostart_enabled();
// Writes the entry: this executable with `arguments`, each passed on as one argument.
// False when it cannot be written; `error` then says so to the user.
bool enable_autostart(const TextArray& arguments, Text& error);
// Removes the entry; an entry that is not there is no error.
bool disable_autostart(Text& error);
// Where the entry is kept (a file, or a registry value), in the system's own spelling.
Text autostart_entry_location();
