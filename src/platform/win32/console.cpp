// The console shows the text as wide characters, whatever its code page; a file or a pipe
// gets the GBK bytes as they are, CR LF included.
#include "platform/console.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

namespace {

constexpr UINT kGbk = 936;
// WriteConsoleW refuses very long writes on older systems.
constexpr std::size_t kConsolePiece = 8192;

void write_console(HANDLE console, const Text& gbk) {
    const int size = static_cast<int>(std::min<std::size_t>(gbk.size(), INT_MAX));
    const int length = MultiByteToWideChar(kGbk, 0, gbk.data(), size, nullptr, 0);
    if (length <= 0) {
        return;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(kGbk, 0, gbk.data(), size, wide.data(), length);
    for (std::size_t done = 0; done < wide.size();) {
        const DWORD piece = static_cast<DWORD>(std::min(kConsolePiece, wide.size() - done));
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + done, piece, &written, nullptr) || written == 0) {
            return;
        }
        done += written;
    }
}

void write_bytes(HANDLE file, const Text& gbk) {
    for (std::size_t done = 0; done < gbk.size();) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(gbk.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, gbk.data() + done, piece, &written, nullptr) || written == 0) {
            return;
        }
        done += written;
    }
}

}  // namespace

void write_to_console(ConsoleStream stream, const Text& gbk) {
    // What the C library still holds goes first, so lines keep their order.
    std::fflush(stream == ConsoleStream::output ? stdout : stderr);
    const HANDLE handle =
        GetStdHandle(stream == ConsoleStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || gbk.empty()) {
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        write_console(handle, gbk);
    } else {
        write_bytes(handle, gbk);
    }
}
