// The environment as Windows keeps it (UTF-16) read as GBK, and the environment the test
// programs run in.
#include "platform/environment.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/codepage.h"

namespace {

// Sets a variable for one test and puts back what was there before.
class ScopedVariable {
  public:
    ScopedVariable(std::wstring name, const wchar_t* value) : name_(std::move(name)) {
        const DWORD size = GetEnvironmentVariableW(name_.c_str(), nullptr, 0);
        if (size > 0) {
            std::wstring saved(size, L'\0');
            saved.resize(GetEnvironmentVariableW(name_.c_str(), saved.data(), size));
            saved_ = saved;
        }
        SetEnvironmentVariableW(name_.c_str(), value);
    }
    ~ScopedVariable() {
        SetEnvironmentVariableW(name_.c_str(), saved_ ? saved_->c_str() : nullptr);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::wstring name_;
    std::optional<std::wstring> saved_;
};

TEST(Environment, ReadsVariablesAsGbk) {
    // The longest value Windows keeps (32767 characters with the terminator), past any
    // first guess of a size.
    const std::wstring longest(32766, L'长');
    Text longest_gbk;
    for (std::size_t i = 0; i < longest.size(); ++i) {
        longest_gbk += "长";
    }
    const struct {
        const wchar_t* name;
        const wchar_t* value;  // nullptr: not set
        Text expected;
    } cases[] = {
        {L"DDNS_TEST_VALUE", L"中文 text", "中文 text"},
        {L"DDNS_测试", L"值", "值"},
        {L"DDNS_TEST_EMPTY", L"", ""},
        {L"DDNS_TEST_UNSET", nullptr, ""},
        {L"DDNS_TEST_LONGEST", longest.c_str(), longest_gbk},
    };
    for (const auto& c : cases) {
        ScopedVariable variable(c.name, c.value);
        const Text name =
            wide_to_multibyte(kCodePageGbk, reinterpret_cast<const char16_t*>(c.name));
        EXPECT_EQ(environment_variable(name), c.expected) << name;
    }
}

TEST(Environment, UserConfigDirectoryIsAppData) {
    {
        ScopedVariable app_data(L"APPDATA", L"C:\\Users\\张三\\AppData\\Roaming");
        EXPECT_EQ(user_config_directory(), "C:\\Users\\张三\\AppData\\Roaming");
    }
    ScopedVariable app_data(L"APPDATA", nullptr);
    EXPECT_EQ(user_config_directory(), "");
}

// What ctest sets reaches the program, and the build folder's Unix path names a folder
// from Windows too; the system code page is GBK's.
TEST(TestEnvironment, ComesThroughFromCtest) {
    EXPECT_EQ(GetACP(), 936u);
    const Text binary_dir = environment_variable("DDNS_TEST_BINARY_DIR");
    ASSERT_FALSE(binary_dir.empty()) << "run the tests through ctest";
    EXPECT_TRUE(std::filesystem::is_directory(binary_dir)) << binary_dir;
    EXPECT_TRUE(std::filesystem::is_regular_file(binary_dir + "/CMakeCache.txt")) << binary_dir;
}

}  // namespace
