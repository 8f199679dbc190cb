// The daemon's loop on Windows: timers, and a stop asked from another thread (as the
// console's control handler and a service's Stop ask it) running the handler on the loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_loop.h"
#include "platform/transfer_abort.h"
#include "platform/win32/stop_request.h"

namespace {

class Win32Loop : public ::testing::Test {
  protected:
    void TearDown() override {
        run_pending_termination_handler();
        on_termination_signal(nullptr);
        clear_transfer_abort();
    }
};

TEST_F(Win32Loop, TimersTickUntilTheLoopQuits) {
    Timer timer("时钟1");
    int ticks = 0;
    timer.on_tick([&] {
        if (++ticks == 3) {
            timer.set_period(0);
            quit_main_loop(7);
        }
    });
    timer.set_period(20);
    EXPECT_EQ(run_main_loop(), 7);
    EXPECT_EQ(ticks, 3);
}

TEST_F(Win32Loop, AStopFromAnotherThreadRunsTheHandlerOnTheLoopBeforeTheAskerGoesOn) {
    const DWORD loop_thread = GetCurrentThreadId();
    std::mutex mutex;
    std::vector<std::string> events;
    auto note = [&](const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    };
    DWORD handler_thread = 0;
    on_termination_signal([&] {
        handler_thread = GetCurrentThreadId();
        note("handler");
        quit_main_loop(0);
    });
    Timer timer("时钟1");
    bool asked = false;
    std::thread asker;
    timer.on_tick([&] {
        if (asked) {
            return;
        }
        asked = true;
        // What the console's closing does: ask, then wait for the loop to have stopped.
        asker = std::thread([&] {
            request_daemon_stop();
            EXPECT_TRUE(transfer_abort_requested());
            const bool handled = wait_until_stop_handled(5000);
            note(handled ? "asker goes on" : "asker gave up");
        });
    });
    timer.set_period(10);
    EXPECT_EQ(run_main_loop(), 0);
    asker.join();
    EXPECT_EQ(handler_thread, loop_thread);
    EXPECT_EQ(events, (std::vector<std::string>{"handler", "asker goes on"}));
}

TEST_F(Win32Loop, AStopAskedBeforeTheLoopRunsIsHandledOnce) {
    int handled = 0;
    on_termination_signal([&] { ++handled; });
    EXPECT_FALSE(run_pending_termination_handler());
    request_daemon_stop();
    EXPECT_TRUE(run_pending_termination_handler());
    EXPECT_FALSE(run_pending_termination_handler());
    EXPECT_EQ(handled, 1);
}

// Ctrl-C as the console delivers it, in a copy of this test program with a console of
// its own (hidden): a console shared with a shell or ctest would stop them too.
TEST_F(Win32Loop, CtrlCStopsTheLoop) {
    if (GetEnvironmentVariableW(L"DDNS_CTRL_C_CHILD", nullptr, 0) > 0) {
        bool stopped = false;
        on_termination_signal([&] {
            stopped = true;
            quit_main_loop(0);
        });
        Timer timer("时钟1");
        timer.on_tick([&] {
            timer.set_period(0);
            EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        });
        timer.set_period(10);
        EXPECT_EQ(run_main_loop(), 0);
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(transfer_abort_requested());
        return;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command =
        L"\"" + std::wstring(program) + L"\" --gtest_filter=Win32Loop.CtrlCStopsTheLoop";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION child{};
    SetEnvironmentVariableW(L"DDNS_CTRL_C_CHILD", L"1");
    const BOOL started = CreateProcessW(program, command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(L"DDNS_CTRL_C_CHILD", nullptr);
    CloseHandle(write_end);
    ASSERT_TRUE(started);
    std::string output;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        output.append(buffer, read);
    }
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 10000), WAIT_OBJECT_0);
    DWORD exit_code = 1;
    GetExitCodeProcess(child.hProcess, &exit_code);
    EXPECT_EQ(exit_code, 0u) << output;
    // A program ended by the default Ctrl-C action may exit with 0 too (Wine does).
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    CloseHandle(read_end);
}

}  // namespace
