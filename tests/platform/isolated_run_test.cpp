// Work in a short-lived child process: the message it hands back, and every way a child
// can end (a crash, a hang past the deadline, a stop it takes or ignores), each leaving
// no child behind.
#include "platform/isolated_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/random.h"
#include "platform/transfer_abort.h"

namespace {

// Copies each char of the text as one byte.
Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// More than a pipe holds, so the parent must read while the child writes.
Bytes large_message() {
    Bytes message(1024 * 1024);
    for (std::size_t i = 0; i < message.size(); ++i) {
        // i * 7 is cut to a byte, so a lost or reordered chunk changes the content. For example, i
        // = 37 gives 259, stored as 3.
        message[i] = static_cast<std::uint8_t>(i * 7);
    }
    return message;
}

[[noreturn]] void sleep_forever() {
    // pause returns after any handled signal, so the loop keeps the function from ever returning.
    for (;;) {
        ::pause();
    }
}

TEST(IsolatedRun, EndsAsTheChildEndedAndLeavesNoChild) {
    struct Case {
        const char* name;
        std::function<Bytes()> work;
        int deadline_ms;
        bool stop_meanwhile;  // a stop is asked 100 ms after the start
        IsolatedRun::End end;
        Bytes message;
        // signal is the one that killed the child and exit_code is its own exit status; each is 0
        // when it does not apply.
        int signal;
        int exit_code;
    };
    const Case cases[] = {
        {"a message", [] { return bytes_of("checked"); }, 20000, false, IsolatedRun::End::finished,
         bytes_of("checked"), 0, 0},
        {"an empty message", [] { return Bytes(); }, 20000, false, IsolatedRun::End::finished,
         Bytes(), 0, 0},
        {"a message larger than a pipe holds", large_message, 20000, false,
         IsolatedRun::End::finished, large_message(), 0, 0},
        {"killed by a signal",
         []() -> Bytes {
             ::raise(SIGKILL);
             // raise(SIGKILL) ends the child first; this return only satisfies the lambda's type.
             return bytes_of("never");
         },
         20000, false, IsolatedRun::End::crashed, Bytes(), SIGKILL, 0},
        {"an exit of its own", []() -> Bytes { ::_exit(3); }, 20000, false,
         IsolatedRun::End::crashed, Bytes(), 0, 3},
        {"stuck past the deadline", []() -> Bytes { sleep_forever(); }, 300, false,
         IsolatedRun::End::timed_out, Bytes(), 0, 0},
        {"a stop the work takes",
         [] {
             // The flag is set in the parent after the child started, so run_isolated must carry
             // the stop to the child; the next case refuses it by blocking SIGTERM.
             while (!transfer_abort_requested()) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             }
             return bytes_of("aborted");
         },
         20000, true, IsolatedRun::End::finished, bytes_of("aborted"), 0, 0},
        {"a stop the work does not take",
         []() -> Bytes {
             sigset_t stops;
             sigemptyset(&stops);
             // With SIGTERM blocked the stop is never taken, so run_isolated has to end the child
             // itself and report stopped with no message.
             sigaddset(&stops, SIGTERM);
             ::sigprocmask(SIG_BLOCK, &stops, nullptr);
             sleep_forever();
         },
         20000, true, IsolatedRun::End::stopped, Bytes(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A request left over from the previous case would end this child at once.
        clear_transfer_abort();
        std::thread stopper;
        if (c.stop_meanwhile) {
            stopper = std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                request_transfer_abort();
            });
        }
        // run_isolated blocks until the child has ended, so the stopper thread fires during this
        // call.
        const IsolatedRun run = run_isolated(c.work, c.deadline_ms);
        if (stopper.joinable()) {
            stopper.join();
        }
        clear_transfer_abort();
        EXPECT_EQ(run.end, c.end);
        EXPECT_TRUE(run.message == c.message) << run.message.size() << " bytes";
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(run.exit_code, c.exit_code);
        errno = 0;
        // With WNOHANG, waitpid returns -1 with ECHILD only when this process has no children at
        // all. A running or unreaped child would make it return 0 or a pid instead.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD) << "a child was left behind";
    }
}

// Each child signs its requests with a nonce of its own, whatever the parent drew before.
TEST(IsolatedRun, ChildrenDrawNumbersOfTheirOwn) {
    // A child starts as a copy of the parent, so drawing from copied state would return the
    // parent's next number; comparing against parent_next catches that, and a != b catches two
    // children that draw alike.
    const Text parent_first = random_number_text();
    auto draw = [] { return text_to_bytes(random_number_text()); };
    const IsolatedRun first = run_isolated(draw, 20000);
    const IsolatedRun second = run_isolated(draw, 20000);
    const Text parent_next = random_number_text();
    ASSERT_EQ(first.end, IsolatedRun::End::finished);
    ASSERT_EQ(second.end, IsolatedRun::End::finished);
    const Text a(first.message.begin(), first.message.end());
    const Text b(second.message.begin(), second.message.end());
    EXPECT_NE(a, b);
    EXPECT_NE(a, parent_next);
    EXPECT_NE(b, parent_next);
    EXPECT_NE(a, parent_first);
}

}  // namespace
