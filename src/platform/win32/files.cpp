// File-system facts over Win32. Paths are GBK text in the program and UTF-16 here, so a
// folder named in Chinese (or any language GBK can write) works whatever the system's
// ANSI code page; a path GBK cannot write is out of reach of the program's text anyway,
// except the executable's own folder, which falls back to its short name.
#include "platform/files.h"

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32/wide_text.h"

namespace {

constexpr int kReplaceAttempts = 20;
constexpr DWORD kReplacePauseMs = 50;
// What a rewritten settings file keeps of the old one's attributes.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

Text& executable_directory_override() {
    static Text folder;
    return folder;
}

bool& durable_writes() {
    static bool durable = true;
    return durable;
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The path as the system names the file: made absolute, with the system's separators. A
// path written the Unix way ("/folder/file", which Windows reads on the current drive) is
// then one that every file function takes alike: ReplaceFileW does not, under Wine.
std::optional<std::wstring> system_path(const Text& path) {
    std::optional<std::wstring> wide = gbk_to_wide(path);
    if (!wide || wide->empty()) {
        return wide;
    }
    const DWORD size = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return wide;
    }
    std::wstring full(size, L'\0');
    const DWORD written = GetFullPathNameW(wide->c_str(), size, full.data(), nullptr);
    if (written == 0 || written >= size) {
        return wide;
    }
    full.resize(written);
    return full;
}

// Closes a handle when it goes out of scope.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool close() {
        const bool closed = !valid() || CloseHandle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_;
};

DWORD attributes_of(const std::wstring& path) {
    return GetFileAttributesW(path.c_str());
}

bool is_folder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether the nearest part of `path` that exists is a file: then the path runs through a
// file as if it were a folder, which is a broken path rather than a missing file.
bool passes_through_a_file(std::wstring path) {
    for (;;) {
        const std::size_t separator = path.find_last_of(L"\\/");
        if (separator == std::wstring::npos || separator == 0) {
            return false;
        }
        path.resize(separator);
        const DWORD attributes = attributes_of(path);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            return !is_folder(attributes);
        }
    }
}

bool write_all(HANDLE file, const Text& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD piece =
            static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, content.data() + done, piece, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// What another program holding the file open makes the replace fail with, for a while.
bool is_passing_refusal(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

// Puts `temp` in the place of `target`. An existing file is replaced with ReplaceFileW,
// which keeps its security, attributes and creation time, as the Linux build keeps the
// owner and mode.
bool move_into_place(const std::wstring& temp, const std::wstring& target, bool existed) {
    for (int attempt = 1;; ++attempt) {
        const BOOL moved = existed
                               ? ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                               : MoveFileExW(temp.c_str(), target.c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (moved) {
            return true;
        }
        if (attempt >= kReplaceAttempts || !is_passing_refusal(GetLastError())) {
            return false;
        }
        Sleep(kReplacePauseMs);
    }
}

// Full control for the folder's owner, the system and administrators only, inherited by
// what is made inside: the Windows form of a folder private to the user.
struct PrivateFolderSecurity {
    PrivateFolderSecurity() {
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(
                L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1,
                &descriptor, nullptr)) {
            attributes.nLength = sizeof attributes;
            attributes.lpSecurityDescriptor = descriptor;
            attributes.bInheritHandle = FALSE;
        }
    }
    ~PrivateFolderSecurity() { LocalFree(descriptor); }
    PrivateFolderSecurity(const PrivateFolderSecurity&) = delete;
    PrivateFolderSecurity& operator=(const PrivateFolderSecurity&) = delete;
    SECURITY_ATTRIBUTES* get() { return descriptor != nullptr ? &attributes : nullptr; }

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{};
};

// Where the first folder that may need creating starts: after "C:\", "\\server\share\"
// or "\\?\C:\".
std::size_t first_creatable_part(const std::wstring& folder) {
    std::size_t start = 0;
    if (folder.rfind(L"\\\\?\\", 0) == 0) {
        start = 4;
    } else if (folder.size() >= 2 && is_separator(folder[0]) && is_separator(folder[1])) {
        std::size_t share = folder.find_first_of(L"\\/", 2);
        share = share == std::wstring::npos ? share : folder.find_first_of(L"\\/", share + 1);
        return share == std::wstring::npos ? folder.size() : share + 1;
    }
    if (folder.size() >= start + 2 && folder[start + 1] == L':') {
        start += 2;
    }
    while (start < folder.size() && is_separator(folder[start])) {
        ++start;
    }
    return start;
}

}  // namespace

bool file_exists(const Text& path) {
    const std::optional<std::wstring> wide = system_path(path);
    if (!wide || wide->empty()) {
        return false;
    }
    const DWORD attributes = attributes_of(*wide);
    return attributes != INVALID_FILE_ATTRIBUTES && !is_folder(attributes);
}

Text executable_directory() {
    if (!executable_directory_override().empty()) {
        return executable_directory_override();
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return ".";
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    std::wstring folder = separator == std::wstring::npos ? L"." : path.substr(0, separator);
    bool lossless = true;
    Text gbk = wide_to_gbk(folder, &lossless);
    if (!lossless) {
        // A folder name GBK cannot write: its short name is plain ASCII where the
        // volume keeps short names.
        std::wstring short_name(folder.size() + 1, L'\0');
        const DWORD length = GetShortPathNameW(folder.c_str(), short_name.data(),
                                               static_cast<DWORD>(short_name.size()));
        if (length > 0 && length < short_name.size()) {
            short_name.resize(length);
            gbk = wide_to_gbk(short_name, &lossless);
        }
    }
    return gbk;
}

Text absolute_path(const Text& path) {
    const std::optional<std::wstring> full = system_path(path);
    if (path.empty() || !full) {
        return path;
    }
    bool lossless = true;
    const Text result = wide_to_gbk(*full, &lossless);
    return lossless ? result : path;
}

void set_executable_directory_for_testing(const Text& folder) {
    executable_directory_override() = folder;
}

void set_durable_writes_for_testing(bool durable) {
    durable_writes() = durable;
}

bool folder_is_writable(const Text& folder) {
    const std::optional<std::wstring> wide = system_path(folder);
    if (!wide || !is_folder(attributes_of(*wide))) {
        return false;
    }
    // Access rights, read-only media and redirected program folders all show in one try.
    const std::wstring probe = *wide + L"\\.ddns-write-test-" +
                               std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(GetCurrentThreadId());
    FileHandle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file.valid();
}

bool make_private_folders(const Text& folder) {
    const std::optional<std::wstring> wide = system_path(folder);
    if (!wide || wide->empty()) {
        return false;
    }
    PrivateFolderSecurity security;
    for (std::size_t end = first_creatable_part(*wide); end <= wide->size(); ++end) {
        if (end < wide->size() && !is_separator((*wide)[end])) {
            continue;
        }
        const std::wstring part = wide->substr(0, end);
        if (!part.empty() && !is_separator(part.back()) && !is_folder(attributes_of(part)) &&
            !CreateDirectoryW(part.c_str(), security.get()) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return is_folder(attributes_of(*wide));
}

bool read_whole_file(const Text& path, Text& content) {
    return read_file_if_present(path, content) == FileRead::read;
}

FileRead read_file_if_present(const Text& path, Text& content) {
    const std::optional<std::wstring> wide = system_path(path);
    if (!wide || wide->empty()) {
        return FileRead::failed;
    }
    // Sharing everything: a reader never stands in the way of another program's replace.
    FileHandle file(CreateFileW(wide->c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND ||
            (error == ERROR_PATH_NOT_FOUND && !passes_through_a_file(*wide))) {
            return FileRead::missing;
        }
        return FileRead::failed;
    }
    Text bytes;
    char buffer[16384];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) {
            return FileRead::failed;
        }
        if (read == 0) {
            break;
        }
        bytes.append(buffer, read);
    }
    content = std::move(bytes);
    return FileRead::read;
}

struct FileUpdateLock::Impl {
    explicit Impl(HANDLE handle) : file(handle) {}
    ~Impl() {
        OVERLAPPED whole{};
        UnlockFileEx(file, 0, 1, 0, &whole);
        CloseHandle(file);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    HANDLE file;
};

FileUpdateLock::FileUpdateLock(const Text& path) {
    const std::optional<std::wstring> wide = system_path(path + ".lock");
    if (!wide) {
        return;
    }
    HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    // Waits for the holder in another process (or another handle of this one).
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        CloseHandle(file);
        return;
    }
    impl_ = std::make_unique<Impl>(file);
}

FileUpdateLock::~FileUpdateLock() = default;

bool replace_file_atomically(const Text& path, const Text& content) {
    const std::optional<std::wstring> target = system_path(path);
    if (!target || target->empty()) {
        return false;
    }
    const std::wstring temp = *target + L".tmp";
    // Left by a crash, it would make the new one impossible to create.
    DeleteFileW(temp.c_str());
    const DWORD attributes = attributes_of(*target);
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    // A read-only file is refused, as the system's own profile functions refuse it.
    if (existed && (is_folder(attributes) || (attributes & FILE_ATTRIBUTE_READONLY) != 0)) {
        return false;
    }
    FileHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return false;
    }
    bool ok = write_all(file.get(), content) &&
              (!durable_writes() || FlushFileBuffers(file.get()) != FALSE);
    ok = file.close() && ok;
    // ReplaceFileW carries these over itself on Windows, but not every implementation does.
    if (ok && existed && (attributes & kKeptAttributes) != 0) {
        SetFileAttributesW(temp.c_str(), attributes & kKeptAttributes);
    }
    if (!ok || !move_into_place(temp, *target, existed)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}
