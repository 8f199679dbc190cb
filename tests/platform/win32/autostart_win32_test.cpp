// Start at login on Windows: the Run value names this executable with its arguments quoted
// as Windows splits them again, a switch-off in Task Manager reads as off and is undone by
// turning it on, and an entry for another copy of the program reads as off.
#include "platform/autostart.h"

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::wstring run_value() {
    wchar_t value[2048] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"ddns", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return std::wstring();
    }
    return value;
}

std::vector<std::wstring> split(const std::wstring& command) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(command.c_str(), &count);
    std::vector<std::wstring> out(arguments, arguments + count);
    LocalFree(arguments);
    return out;
}

// Wine starts what the Run key names when the prefix starts: never leave an entry behind.
class AutostartWin32 : public ::testing::Test {
  protected:
    void TearDown() override {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"ddns");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, L"ddns");
    }
};

TEST_F(AutostartWin32, TheEntryStartsThisExecutableWithItsArguments) {
    Text error;
    const TextArray arguments = {"--start", "--config", "C:\\配置 文件\\ddns_config.ini",
                                 "say \"hi\"\\", ""};
    ASSERT_TRUE(enable_autostart(arguments, error)) << error;
    EXPECT_TRUE(autostart_enabled());
    const std::vector<std::wstring> read = split(run_value());
    ASSERT_EQ(read.size(), 6u);
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(read[0], self);
    EXPECT_EQ(read[3], L"C:\\配置 文件\\ddns_config.ini");
    EXPECT_EQ(read[4], L"say \"hi\"\\");
    EXPECT_EQ(read[5], L"");

    ASSERT_TRUE(disable_autostart(error)) << error;
    EXPECT_FALSE(autostart_enabled());
    EXPECT_EQ(run_value(), L"");
    EXPECT_TRUE(disable_autostart(error)) << "an entry that is not there is no error";
}

TEST_F(AutostartWin32, SwitchedOffOrAnotherCopyReadsAsOff) {
    Text error;
    ASSERT_TRUE(enable_autostart({"--start"}, error)) << error;
    const BYTE off[12] = {0x03};
    RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, L"ddns", REG_BINARY, off, sizeof off);
    EXPECT_FALSE(autostart_enabled());
    ASSERT_TRUE(enable_autostart({"--start"}, error)) << error;
    EXPECT_TRUE(autostart_enabled()) << "turned on again here, on in Task Manager too";

    const std::wstring other = L"\"C:\\Other\\ddns.exe\" --start";
    RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, L"ddns", REG_SZ, other.c_str(),
                    static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t)));
    EXPECT_FALSE(autostart_enabled());
}

}  // namespace
