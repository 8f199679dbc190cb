// Start at login: the user's autostart entry is written for this executable with its
// arguments quoted as launchers unquote them, read back, switched off by the desktop's
// own flags, and removed; an entry for another copy of the program reads as off.
#include "platform/autostart.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "support/temp_dir.h"

namespace {

std::string this_executable() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n <= 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The entry's Exec line as written in the file.
std::string exec_line(const std::string& entry) {
    const std::size_t at = entry.find("\nExec=");
    return at == std::string::npos ? "" : entry.substr(at + 1, entry.find('\n', at + 1) - at - 1);
}

// desktop-file-validate's complaints about the entry; empty when it has none.
std::string validator_complaints(const std::string& path) {
    const std::string command = "desktop-file-validate '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char chunk[256];
    while (pipe != nullptr && std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
        out += chunk;
    }
    const int status = pipe == nullptr ? -1 : ::pclose(pipe);
    return status == 0 ? out : "exit status " + std::to_string(status) + ": " + out;
}

class Autostart : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = ::getenv("XDG_CONFIG_HOME");
        had_config_home_ = old != nullptr;
        old_config_home_ = old == nullptr ? "" : old;
        ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        ASSERT_FALSE(self_.empty());
    }
    void TearDown() override {
        if (had_config_home_) {
            ::setenv("XDG_CONFIG_HOME", old_config_home_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    std::string entry_path() const { return config_.path() + "/autostart/ddns.desktop"; }
    void write_entry(const std::string& content) {
        ::mkdir((config_.path() + "/autostart").c_str(), 0700);
        write_file_bytes(entry_path(), content);
    }

    TempDir config_;
    TempDir other_;  // holds other names of the program
    std::string self_ = this_executable();
    bool had_config_home_ = false;
    std::string old_config_home_;
};

TEST_F(Autostart, IsWrittenReadBackAndRemoved) {
    EXPECT_EQ(autostart_entry_location(), entry_path());
    EXPECT_FALSE(autostart_enabled());
    Text error;
    ASSERT_TRUE(enable_autostart({"--start", "--minimized"}, error)) << error;
    const std::string entry = read_file_bytes(entry_path());
    EXPECT_EQ(exec_line(entry), "Exec=\"" + self_ + "\" --start --minimized");
    // UTF-8, as desktop entries are: not the program's own GBK.
    EXPECT_NE(entry.find("\nName=\xe5\x8a\xa8\xe6\x80\x81\xe5\x9f\x9f\xe5\x90\x8d\n"),
              std::string::npos);
    EXPECT_EQ(validator_complaints(entry_path()), "");
    EXPECT_TRUE(autostart_enabled());

    // Written again with other arguments, it is replaced as a whole.
    ASSERT_TRUE(enable_autostart({"--start"}, error)) << error;
    EXPECT_EQ(exec_line(read_file_bytes(entry_path())), "Exec=\"" + self_ + "\" --start");

    ASSERT_TRUE(disable_autostart(error)) << error;
    EXPECT_FALSE(exists(entry_path()));
    EXPECT_FALSE(autostart_enabled());
    EXPECT_TRUE(disable_autostart(error)) << "removing what is not there is no error";
}

// A settings file's path reaches the program as one argument, whatever it holds: the
// expected lines follow the Desktop Entry format's rules by hand (quotes around reserved
// characters, a backslash before " ` $ \ inside them, then a string value's own escapes,
// and %% for a percent sign).
TEST_F(Autostart, ArgumentsAreQuotedAsLaunchersUnquoteThem) {
    struct Case {
        std::string argument;
        std::string written;
    };
    const Case cases[] = {
        {"/home/u/ddns.ini", "/home/u/ddns.ini"},
        {"/home/u/my settings.ini", "\"/home/u/my settings.ini\""},
        {"/tmp/a\"b.ini", "\"/tmp/a\\\\\"b.ini\""},
        {"/tmp/$HOME.ini", "\"/tmp/\\\\$HOME.ini\""},
        {"/tmp/back\\slash.ini", "\"/tmp/back\\\\\\\\slash.ini\""},
        {"/tmp/`id`.ini", "\"/tmp/\\\\`id\\\\`.ini\""},
        {"/tmp/it's (1).ini", "\"/tmp/it's (1).ini\""},
        {"/tmp/100%.ini", "/tmp/100%%.ini"},
        {"/tmp/~;&|*?#<>.ini", "\"/tmp/~;&|*?#<>.ini\""},
        {"/tmp/tab\there.ini", "\"/tmp/tab\\there.ini\""},
        {"/tmp/\xe4\xb8\xad\xe6\x96\x87.ini", "/tmp/\xe4\xb8\xad\xe6\x96\x87.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        Text error;
        ASSERT_TRUE(enable_autostart({"--start", "--config", c.argument}, error)) << error;
        EXPECT_EQ(exec_line(read_file_bytes(entry_path())),
                  "Exec=\"" + self_ + "\" --start --config " + c.written);
        EXPECT_EQ(validator_complaints(entry_path()), "");
        EXPECT_TRUE(autostart_enabled());
    }
}

TEST_F(Autostart, APathThatIsNotUtf8IsRefusedNotWritten) {
    Text error;
    EXPECT_FALSE(enable_autostart({"--config", "/tmp/\xb2\xe2\xca\xd4.ini"}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(exists(entry_path()));
}

TEST_F(Autostart, AFolderThatCannotBeMadeIsSaid) {
    write_file_bytes(config_.path() + "/autostart", "a file where the folder would go");
    Text error;
    EXPECT_FALSE(enable_autostart({"--start"}, error));
    EXPECT_EQ(error.rfind("无法写入开机自动启动项：", 0), 0u) << error;
    EXPECT_FALSE(autostart_enabled());
}

// The check mark shows what the session will do at the next login.
TEST_F(Autostart, ReadsOnlyAnEnabledEntryForThisExecutable) {
    const std::string link = other_.file("ddns link");
    ASSERT_EQ(::symlink(self_.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink(self_.c_str(), other_.file("ddns-on-path").c_str()), 0);
    const std::string other_copy = other_.file("ddns");
    write_file_bytes(other_copy, "#!/bin/sh\n");
    ::chmod(other_copy.c_str(), 0755);
    const char* old_path = ::getenv("PATH");
    const std::string saved_path = old_path == nullptr ? "" : old_path;
    ::setenv("PATH", ("/nonexistent:" + other_.path()).c_str(), 1);

    const std::string head = "[Desktop Entry]\nType=Application\nName=x\n";
    const std::string self_exec = "Exec=\"" + self_ + "\" --start --minimized\n";
    struct Case {
        const char* what;
        std::string entry;
        bool enabled;
    };
    const Case cases[] = {
        {"as written by the program", head + self_exec, true},
        {"another copy", head + "Exec=\"" + other_copy + "\" --start --minimized\n", false},
        {"hidden", head + self_exec + "Hidden=true\n", false},
        {"switched off by GNOME", head + self_exec + "X-GNOME-Autostart-enabled=false\n", false},
        {"switched on by GNOME", head + self_exec + "X-GNOME-Autostart-enabled=true\n", true},
        {"through a link, in single quotes", head + "Exec = '" + link + "' %U\n", true},
        {"through a link, quoted by the rules", head + "Exec=\"" + link + "\" %U\n", true},
        {"through a link, escaped", head + "Exec=" + other_.path() + "/ddns\\\\ link\n", true},
        {"a name found on PATH", head + "# by hand\nExec=ddns-on-path --start\n", true},
        {"a name not on PATH", head + "Exec=ddns-nowhere --start\n", false},
        {"only in another group", "[Desktop Action x]\n" + self_exec + head, false},
        {"no Exec", head, false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        write_entry(c.entry);
        EXPECT_EQ(autostart_enabled(), c.enabled) << c.what;
    }
    ::setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace
