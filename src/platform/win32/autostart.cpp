// Start at login on Windows: the value "ddns" under the user's Run key, holding this
// executable and its arguments quoted as Windows splits a command line. A switch-off made
// in Task Manager (the StartupApproved key beside it) reads as off.
#include "platform/autostart.h"

#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>

#include "platform/win32/wide_text.h"

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr wchar_t kValueName[] = L"ddns";

std::wstring this_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return std::wstring();
        }
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// As CommandLineToArgvW reads it back: quotes around, a quote escaped, the backslashes
// before a quote doubled.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

std::wstring read_string(HKEY root, const wchar_t* key, const wchar_t* name) {
    DWORD size = 0;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size == 0) {
        return std::wstring();
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS) {
        return std::wstring();
    }
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

// Task Manager keeps a switched-off entry as binary data whose first byte is odd.
bool switched_off() {
    BYTE data[12] = {};
    DWORD size = sizeof data;
    return RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, kValueName, RRF_RT_REG_BINARY, nullptr,
                        data, &size) == ERROR_SUCCESS &&
           size > 0 && (data[0] & 1) != 0;
}

}  // namespace

bool autostart_enabled() {
    const std::wstring command = read_string(HKEY_CURRENT_USER, kRunKey, kValueName);
    if (command.empty() || switched_off()) {
        return false;
    }
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(command.c_str(), &count);
    if (arguments == nullptr) {
        return false;
    }
    const std::wstring program = count > 0 ? arguments[0] : L"";
    LocalFree(arguments);
    const std::wstring self = this_executable();
    return !self.empty() &&
           CompareStringOrdinal(program.c_str(), -1, self.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool enable_autostart(const TextArray& arguments, Text& error) {
    const std::wstring program = this_executable();
    if (program.empty()) {
        error = "找不到程序所在的位置，无法设置开机自动启动";
        return false;
    }
    std::wstring command = quoted(program);
    for (const Text& argument : arguments) {
        const std::optional<std::wstring> wide = gbk_to_wide(argument);
        if (!wide) {
            error = "程序或配置文件的路径含有无法写入开机自动启动项的字符";
            return false;
        }
        command += L" " + quoted(*wide);
    }
    const auto bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
    if (RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName, REG_SZ, command.c_str(), bytes) !=
        ERROR_SUCCESS) {
        error = "无法写入开机自动启动项：" + autostart_entry_location();
        return false;
    }
    // Turned on here after it was switched off in Task Manager: on again there too.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, kValueName);
    return true;
}

bool disable_autostart(Text& error) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        error = "无法删除开机自动启动项：" + autostart_entry_location();
        return false;
    }
    return true;
}

Text autostart_entry_location() {
    return "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\ddns";
}
