// The command line: which program takes which option, and the arguments the start at
// login entry passes on.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// `arguments` is taken by value, so inserting the program name as argv[0] leaves the caller's list
// untouched; the program name is also passed as the third argument.
CommandLine parse(const char* program, std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), program);
    return parse_command_line(static_cast<int>(arguments.size()),
                              const_cast<char**>(arguments.data()), program);
}

// `error` holds the argument the program did not accept. The daemon rejects both window options,
// and the spelling `--minimised` is rejected even by the window program.
TEST(CommandLine, OnlyTheWindowProgramStartsByItselfOrMinimized) {
    const struct {
        const char* program;
        std::vector<const char*> arguments;
        bool start;
        bool minimized;
        Text error;
    } cases[] = {
        {"ddns", {}, false, false, ""},
        {"ddns", {"--start"}, true, false, ""},
        {"ddns", {"--minimized", "--start"}, true, true, ""},
        {"ddns", {"--start", "--config", "a.ini", "--minimized"}, true, true, ""},
        {"ddns", {"--minimised"}, false, false, "--minimised"},
        {"ddnsd", {"--start"}, false, false, "--start"},
        {"ddnsd", {"--minimized"}, false, false, "--minimized"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.program, c.arguments);
        // The program name and the argument count together identify the failing case in the
        // message.
        const std::string what = std::string(c.program) + " " + std::to_string(c.arguments.size());
        EXPECT_EQ(line.start, c.start) << what;
        EXPECT_EQ(line.minimized, c.minimized) << what;
        EXPECT_EQ(line.error, c.error) << what;
    }
    // The usage text of each program lists only that program's options.
    EXPECT_NE(usage_text("ddns").find("--minimized"), Text::npos);
    EXPECT_EQ(usage_text("ddnsd").find("--start"), Text::npos);
}

// Each case is followed by `--config s.ini`: an accepted option keeps the settings file, while a
// rejected one leaves `config` empty.
TEST(CommandLine, OnlyTheDaemonTakesTheServiceOptions) {
    const struct {
        const char* program;
        const char* argument;
        bool install;
        bool uninstall;
        bool service;
        Text error;
    } cases[] = {
        {"ddnsd", "--install-service", true, false, false, ""},
        {"ddnsd", "--uninstall-service", false, true, false, ""},
        {"ddnsd", "--service", false, false, true, ""},
        {"ddns", "--install-service", false, false, false, "--install-service"},
        {"ddns", "--service", false, false, false, "--service"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.program, {c.argument, "--config", "s.ini"});
        const std::string what = std::string(c.program) + " " + c.argument;
        EXPECT_EQ(line.install_service, c.install) << what;
        EXPECT_EQ(line.uninstall_service, c.uninstall) << what;
        EXPECT_EQ(line.service, c.service) << what;
        EXPECT_EQ(line.error, c.error) << what;
        EXPECT_EQ(line.config, c.error.empty() ? "s.ini" : "") << what;
    }
    EXPECT_NE(usage_text("ddnsd").find("--install-service"), Text::npos);
    EXPECT_EQ(usage_text("ddns").find("--install-service"), Text::npos);
}

// The session starts the entry in the home folder: a settings file named relative to
// the folder the program was started in must arrive as the same file.
TEST(CommandLine, StartAtLoginPassesTheSettingsFileAsAnAbsolutePath) {
    // The C++ library's idea of the same file, written the system's way.
    const auto absolute = [](const char* path) {
        // `std::filesystem::absolute` resolves against the current folder, the folder the test was
        // started in.
        return Text(std::filesystem::absolute(path).string());
    };
    // The expected arguments always begin with `--start --minimized`, even when `--start` was
    // given already, and `--demo-fast` is not passed on; `--config` appears only if it was given,
    // with its path made absolute, spaces kept.
    const struct {
        std::vector<const char*> arguments;
        TextArray expected;
    } cases[] = {
        {{}, {"--start", "--minimized"}},
        {{"--config", "/etc/ddns/ddns_config.ini"},
         {"--start", "--minimized", "--config", absolute("/etc/ddns/ddns_config.ini")}},
        {{"--config", "my settings.ini", "--demo-fast"},
         {"--start", "--minimized", "--config", absolute("my settings.ini")}},
        {{"--start", "--config", "sub/ddns.ini"},
         {"--start", "--minimized", "--config", absolute("sub/ddns.ini")}},
    };
    for (const auto& c : cases) {
        // The argument count identifies the failing case.
        EXPECT_EQ(start_at_login_arguments(parse("ddns", c.arguments)), c.expected)
            << c.arguments.size();
    }
}

}  // namespace
