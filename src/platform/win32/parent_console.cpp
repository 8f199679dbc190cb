// Borrowing the console of the command prompt ddns.exe was started from, before main runs,
// so that everything the program writes (the C library's streams and the console's
// functions alike) reaches it. Output redirected to a file or pipe stays where it is.
#include "platform/win32/parent_console.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>

namespace {

bool g_borrowed = false;

bool has_handle(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

void reopen(DWORD which, FILE* stream, const wchar_t* device, const wchar_t* mode) {
    FILE* reopened = nullptr;
    if (_wfreopen_s(&reopened, device, mode, stream) != 0) {
        return;
    }
    HANDLE handle =
        CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        SetStdHandle(which, handle);
    }
}

// Only with options: a plain start shows the window and needs no console.
bool started_with_options() {
    int count = 0;
    if (LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
        LocalFree(arguments);
    }
    return count > 1;
}

struct BorrowAtStart {
    BorrowAtStart() {
        // Decided before attaching, which may fill in the handles for the system's
        // functions but never for the C library's streams.
        const bool input = has_handle(STD_INPUT_HANDLE);
        const bool output = has_handle(STD_OUTPUT_HANDLE);
        const bool error = has_handle(STD_ERROR_HANDLE);
        if (GetConsoleWindow() != nullptr || !started_with_options() || (output && error) ||
            !AttachConsole(ATTACH_PARENT_PROCESS)) {
            return;
        }
        g_borrowed = true;
        if (!input) {
            reopen(STD_INPUT_HANDLE, stdin, L"CONIN$", L"r");
        }
        if (!output) {
            reopen(STD_OUTPUT_HANDLE, stdout, L"CONOUT$", L"w");
        }
        if (!error) {
            reopen(STD_ERROR_HANDLE, stderr, L"CONOUT$", L"w");
        }
    }
} g_borrow_at_start;

}  // namespace

void release_parent_console() {
    if (g_borrowed) {
        FreeConsole();
        g_borrowed = false;
    }
}
