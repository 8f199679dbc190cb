// The service's log: a UTF-8 file with a byte order mark (Notepad then shows the Chinese),
// kept under 1 MiB by moving it to ddnsd.log.1; and the system's event log.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <mutex>
#include <string>

#include "platform/service.h"
#include "platform/win32/service_names.h"
#include "platform/win32/wide_text.h"

namespace {

// Rotation threshold in bytes: when the file's current size plus the next piece would pass it, the
// file is moved aside before the piece is written.
constexpr LONGLONG kLogCapBytes = 1024 * 1024;
// Written only when the file is empty, so it sits once at the very start of each log file.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Two passes: the first call only measures the UTF-8 length, the second fills a string of exactly
// that size, so no terminating zero ends up in the bytes written.
std::string to_utf8(const std::wstring& wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

// FILE_APPEND_DATA puts every write at the end of the file, and OPEN_ALWAYS creates the file when
// it is absent, so one call serves both the first and later appends.
HANDLE open_log(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// True only when WriteFile succeeds and reports every byte written; a short write counts as a
// failure.
bool write_all(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

}  // namespace

// The known folder, not %ProgramData%: a service's environment may name another one.
std::wstring service_data_folder() {
    std::wstring folder = L"C:\\ProgramData";
    wchar_t* known = nullptr;
    // When the query fails the fixed default stays; CoTaskMemFree is still called, and it accepts
    // a null pointer.
    if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known) == S_OK) {
        folder = known;
    }
    CoTaskMemFree(known);
    return folder + L"\\ddns";
}

void append_to_service_log(const Text& piece) {
    // Function-local static shared by every caller in the process, so the size check, the rotation
    // and the write of one piece are never interleaved with another thread's.
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    const std::wstring path = service_data_folder() + L"\\ddnsd.log";
    // When gbk_to_wide yields nothing, the piece is converted by protocol_text_to_wide instead.
    const std::string bytes = to_utf8(gbk_to_wide(piece).value_or(protocol_text_to_wide(piece)));
    HANDLE file = open_log(path);
    // A failed open is taken as a missing folder: the folder is created and the open tried once
    // more.
    if (file == INVALID_HANDLE_VALUE) {
        CreateDirectoryW(service_data_folder().c_str(), nullptr);
        file = open_log(path);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    // Example: a 1,048,000-byte file and a 700-byte piece make 1,048,700, over 1,048,576, so the
    // file is rotated first. An empty file is never rotated, so one piece larger than the cap is
    // still written.
    if (size.QuadPart > 0 && size.QuadPart + static_cast<LONGLONG>(bytes.size()) > kLogCapBytes) {
        CloseHandle(file);
        // MOVEFILE_REPLACE_EXISTING overwrites an older .1 file, so one earlier log is kept beside
        // the current one.
        MoveFileExW(path.c_str(), (path + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
        file = open_log(path);
        if (file == INVALID_HANDLE_VALUE) {
            return;
        }
        size.QuadPart = 0;
    }
    // A new file, or one just rotated, begins with the byte order mark.
    if (size.QuadPart == 0) {
        write_all(file, kByteOrderMark);
    }
    write_all(file, bytes);
    CloseHandle(file);
}

void report_service_event(ServiceEvent kind, const Text& gbk) {
    HANDLE source = RegisterEventSourceW(nullptr, kServiceName);
    if (source == nullptr) {
        return;
    }
    const std::wstring text = gbk_to_wide(gbk).value_or(protocol_text_to_wide(gbk));
    const wchar_t* strings[] = {text.c_str()};
    ReportEventW(source,
                 kind == ServiceEvent::error ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, 0,
                 1, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}
