// The window program started as a user starts it: the toolkit's own warnings (a root
// shell without XDG_RUNTIME_DIR) never reach the terminal, its fatal errors still do.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

constexpr double kPatience = 30.0;

// Sets an environment variable (or removes it, for null) for the scope of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        value == nullptr ? unsetenv(name) : setenv(name, value, 1);
    }
    ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

bool wait_for_file(const std::string& path, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ProgramStart, ToolkitWarningsStayOffTheTerminalFatalErrorsDoNot) {
    const char* dir = getenv("DDNS_TEST_BINARY_DIR");
    if (dir == nullptr) {
        GTEST_SKIP() << "DDNS_TEST_BINARY_DIR is not set (ctest sets it)";
    }
    const std::string program = std::string(dir) + "/ddns";
    const struct {
        const char* platform;
        bool starts;
        const char* error;  // what standard error holds
    } cases[] = {
        {"offscreen", true, ""},
        {"no-such-platform", false, "no Qt platform plugin could be initialized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        TempDir home;
        const std::string config = home.file("ddns_config.ini");
        ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
        ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
        ChildProcess child(program, {"--config", config});
        ASSERT_TRUE(child.started());
        if (c.starts) {
            // The window's creation writes the settings file.
            ASSERT_TRUE(wait_for_file(config, kPatience)) << child.err;
            kill(child.pid(), SIGTERM);
            EXPECT_EQ(child.wait_exit(kPatience), 128 + SIGTERM);
            EXPECT_EQ(child.err, "");
        } else {
            EXPECT_EQ(child.wait_exit(kPatience), 128 + SIGABRT);
            EXPECT_NE(child.err.find(c.error), std::string::npos) << child.err;
            EXPECT_EQ(child.err.find("XDG_RUNTIME_DIR"), std::string::npos) << child.err;
        }
    }
}

}  // namespace
