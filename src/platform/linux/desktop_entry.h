// The Exec value of a desktop entry (freedesktop.org Desktop Entry format): the command
// line written with its quoting and escapes, and read back into its arguments.
// Only for src/platform/linux.
#pragma once

#include "base/text.h"

// The value after "Exec=": the program always quoted, each argument quoted when it holds
// a reserved character, literal percent signs doubled, then the escapes of a string value.
Text desktop_exec_value(const Text& program, const TextArray& arguments);
// The program and its arguments as a launcher passes them on; field codes (%f, %u...)
// are dropped. Tolerant of entries written by hand: an unknown escape stays as written.
TextArray desktop_exec_arguments(const Text& value);
