// The terminal speaks UTF-8 with LF line ends.
#include "platform/console.h"

#include <cstdio>

#include "platform/codepage.h"

void write_to_console(ConsoleStream stream, const Text& gbk) {
    std::FILE* file = stream == ConsoleStream::output ? stdout : stderr;
    const Text utf8 = gbk_to_utf8_text(replace_text(gbk, "\r\n", "\n"));
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fflush(file);
}
