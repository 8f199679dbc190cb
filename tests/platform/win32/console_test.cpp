// Console output on Windows: a pipe or a file gets the GBK bytes as they are, line ends
// included; a console gets the characters themselves.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace {

// Points one standard handle at the write end of a pipe for the test's duration.
class CapturedStream {
  public:
    explicit CapturedStream(DWORD which) : which_(which), saved_(GetStdHandle(which)) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, FALSE};
        ok_ = CreatePipe(&read_, &write_, &inherit, 1 << 16) && SetStdHandle(which_, write_);
    }
    ~CapturedStream() {
        SetStdHandle(which_, saved_);
        CloseHandle(write_);
        CloseHandle(read_);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    bool ok() const { return ok_; }
    // What was written so far.
    std::string take() {
        std::string bytes;
        DWORD available = 0;
        while (PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            char buffer[4096];
            DWORD read = 0;
            if (!ReadFile(read_, buffer, sizeof buffer, &read, nullptr) || read == 0) {
                break;
            }
            bytes.append(buffer, read);
        }
        return bytes;
    }

  private:
    DWORD which_;
    HANDLE saved_;
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
    bool ok_ = false;
};

TEST(Win32Console, APipeGetsTheGbkBytesAsTheyAre) {
    const struct {
        ConsoleStream stream;
        DWORD handle;
    } streams[] = {
        {ConsoleStream::output, STD_OUTPUT_HANDLE},
        {ConsoleStream::error, STD_ERROR_HANDLE},
    };
    const Text line = "2024-05-01 13:04:05：当前公网IP：1.2.3.4\r\n";
    for (const auto& s : streams) {
        CapturedStream captured(s.handle);
        ASSERT_TRUE(captured.ok());
        write_to_console(s.stream, line);
        write_to_console(s.stream, "消息\n");
        EXPECT_EQ(captured.take(), line + "消息\n");
    }
}

TEST(Win32Console, AConsoleShowsTheCharacters) {
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE && AllocConsole()) {
        console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    if (console == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "no console here";
    }
    CONSOLE_SCREEN_BUFFER_INFO before{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &before));
    const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, console);
    write_to_console(ConsoleStream::output, "当前");
    SetStdHandle(STD_OUTPUT_HANDLE, saved);
    wchar_t shown[8] = {};
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, shown, 4, before.dwCursorPosition, &read);
    CloseHandle(console);
    // The characters themselves, not their GBK bytes read in another code page. (A
    // console may give a wide character two cells.)
    const std::wstring text(shown, read);
    EXPECT_EQ(text.substr(0, 1), L"当") << read;
    EXPECT_NE(text.find(L'前'), std::wstring::npos) << read;
}

}  // namespace
