// The terminal the program was started from: log lines and messages are written so that
// it shows their Chinese text (UTF-8 with LF line ends on Linux; on Windows the console's
// own wide characters, or GBK bytes when the output goes to a file or a pipe).
#pragma once

#include "base/text.h"

enum class ConsoleStream { output, error };

// Writes GBK text and flushes it. A failed write (a reader gone) is ignored.
void write_to_console(ConsoleStream stream, const Text& gbk);
