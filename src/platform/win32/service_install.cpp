// Registering the daemon with the service manager and removing it again.
#include <windows.h>

#include <sddl.h>

#include <string>

#include "platform/service.h"
#include "platform/win32/service_names.h"
#include "platform/win32/wide_text.h"

namespace {

// Administrators, the system and the service (LocalService) only, inherited by the files.
constexpr wchar_t kDataFolderDacl[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;LS)";
constexpr wchar_t kDisplayName[] = L"动态域名";
constexpr wchar_t kDescription[] = L"让阿里云解析记录跟随本机公网IP";
// The service runs as the built-in LocalService account, so both CreateServiceW and
// ChangeServiceConfigW pass it with an empty password.
constexpr wchar_t kAccount[] = L"NT AUTHORITY\\LocalService";
// Restarted a minute after a failure, so a network that is not up yet gets its time.
constexpr DWORD kRestartDelayMs = 60000;
// How long uninstall waits for a stopped service to reach SERVICE_STOPPED before deleting it
// anyway.
constexpr DWORD kStopWaitMs = 10000;

// Closes the held service-manager or service handle when it leaves scope, so each early return in
// install and uninstall releases what was opened.
struct ScHandle {
    SC_HANDLE handle = nullptr;
    ~ScHandle() {
        if (handle != nullptr) {
            CloseServiceHandle(handle);
        }
    }
};

// Checks the process token against the built-in Administrators group; a failed check counts as not
// administrator, as does a non-elevated token, where that group is deny-only.
bool is_administrator() {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        return false;
    }
    BOOL member = FALSE;
    const bool checked = CheckTokenMembership(nullptr, administrators, &member) != 0;
    FreeSid(administrators);
    return checked && member;
}

// Reads GetLastError, so it must be called straight after the failing step; the text joins the
// step's name with the error number.
ServiceResult failure(const char* what) {
    return {ServiceStatus::failed, Text(what) + "：错误 " + std::to_string(GetLastError())};
}

// The "P" in the DACL blocks entries inherited from the parent folder, so only the three listed
// principals get access; an existing folder gets the same DACL applied.
bool protect_data_folder() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kDataFolderDacl, SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return false;
    }
    const std::wstring folder = service_data_folder();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    bool ok = CreateDirectoryW(folder.c_str(), &attributes) != 0;
    // Only ERROR_ALREADY_EXISTS is recovered; any other creation error leaves `ok` false with that
    // error for failure() to report.
    if (!ok && GetLastError() == ERROR_ALREADY_EXISTS) {
        const DWORD kind = GetFileAttributesW(folder.c_str());
        // Unreadable attributes fall through to SetFileSecurityW, whose own error is then
        // reported.
        if (kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            // A file of that name is no folder to keep the settings in.
            SetLastError(ERROR_DIRECTORY);
        } else {
            ok = SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, descriptor) != 0;
        }
    }
    LocalFree(descriptor);
    return ok;
}

bool register_event_source(const std::wstring& executable) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    // Byte count including the terminating null: a path of 30 characters gives 62 bytes.
    const auto bytes = static_cast<DWORD>((executable.size() + 1) * sizeof(wchar_t));
    const bool ok =
        RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ,
                       reinterpret_cast<const BYTE*>(executable.c_str()), bytes) == ERROR_SUCCESS &&
        RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                       sizeof types) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// The name of the setting the manager refused; empty when it took them all.
const char* configure(SC_HANDLE service) {
    // Copied because SERVICE_DESCRIPTIONW takes a non-const pointer.
    std::wstring description = kDescription;
    SERVICE_DESCRIPTIONW text{description.data()};
    SERVICE_DELAYED_AUTO_START_INFO delayed{TRUE};
    SC_ACTION restart{SC_ACTION_RESTART, kRestartDelayMs};
    SERVICE_FAILURE_ACTIONSW actions{};
    // 86400 seconds: the failure count resets after a day without failures; with one action, each
    // further failure repeats that restart after kRestartDelayMs.
    actions.dwResetPeriod = 86400;
    actions.cActions = 1;
    actions.lpsaActions = &restart;
    // The actions follow only an end without a reported stop (the failure actions flag
    // left at its default, off): the daemon leaves that way on a failure worth a retry,
    // and reports a stop with its code 2 when the settings must change first.
    if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &text)) {
        return "SERVICE_CONFIG_DESCRIPTION";
    }
    // A manager without delayed starts (Wine's) starts it with the others.
    if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &delayed) &&
        GetLastError() != ERROR_INVALID_LEVEL) {
        return "SERVICE_CONFIG_DELAYED_AUTO_START_INFO";
    }
    if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &actions)) {
        return "SERVICE_CONFIG_FAILURE_ACTIONS";
    }
    // An empty string rather than null, so the caller can test its first character.
    return "";
}

}  // namespace

Text default_service_settings_file() {
    return wide_to_gbk(service_data_folder() + L"\\ddns_config.ini");
}

ServiceResult install_service(const Text& settings_file) {
    if (!is_administrator()) {
        return {ServiceStatus::not_administrator, {}};
    }
    const auto settings = gbk_to_wide(settings_file);
    // A path that GBK cannot turn into UTF-16 is refused before the service manager is touched.
    if (!settings) {
        return {ServiceStatus::failed, "设置文件的路径无法使用：" + settings_file};
    }
    wchar_t executable[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, executable, MAX_PATH);
    // A length of MAX_PATH means the path was cut short, so it cannot be put in the command.
    if (length == 0 || length == MAX_PATH) {
        return failure("GetModuleFileNameW");
    }
    // Both paths are quoted so that spaces in them do not split the command line the service
    // manager runs.
    const std::wstring command =
        L"\"" + std::wstring(executable) + L"\" --service --config \"" + *settings + L"\"";

    // Full access is needed to create a service; a denial here is reported as missing rights
    // rather than as a failure.
    ScHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)};
    if (manager.handle == nullptr) {
        return GetLastError() == ERROR_ACCESS_DENIED
                   ? ServiceResult{ServiceStatus::not_administrator, {}}
                   : failure("OpenSCManagerW");
    }
    // The folder is made and protected before the service exists, so a failure here leaves no
    // service registered.
    if (!protect_data_folder()) {
        return failure("设置文件夹");
    }
    ScHandle service{CreateServiceW(manager.handle, kServiceName, kDisplayName, SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                    SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                    nullptr, kAccount, L"")};
    if (service.handle == nullptr && GetLastError() == ERROR_SERVICE_EXISTS) {
        // Installed again: the new executable and settings file replace the old ones.
        service.handle = OpenServiceW(manager.handle, kServiceName, SERVICE_ALL_ACCESS);
        // When OpenServiceW fails, the handle stays null and the check below reports it as
        // CreateServiceW with OpenServiceW's error code.
        if (service.handle != nullptr &&
            !ChangeServiceConfigW(service.handle, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                  SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                                  kAccount, L"", kDisplayName)) {
            return failure("ChangeServiceConfigW");
        }
    }
    if (service.handle == nullptr) {
        return failure("CreateServiceW");
    }
    // Description, delayed start and restart actions are set on a newly created service and on a
    // reinstalled one alike.
    if (const char* refused = configure(service.handle); *refused != '\0') {
        return failure(refused);
    }
    // Done last: a failure here leaves the service installed and configured, with only the event
    // source missing.
    if (!register_event_source(executable)) {
        return failure("事件日志来源");
    }
    return {};
}

ServiceResult uninstall_service() {
    if (!is_administrator()) {
        return {ServiceStatus::not_administrator, {}};
    }
    // Connect access is enough here; the rights that matter (delete, stop, query) are asked of the
    // service itself.
    ScHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
    if (manager.handle == nullptr) {
        return GetLastError() == ERROR_ACCESS_DENIED
                   ? ServiceResult{ServiceStatus::not_administrator, {}}
                   : failure("OpenSCManagerW");
    }
    ScHandle service{
        OpenServiceW(manager.handle, kServiceName, DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS)};
    if (service.handle == nullptr) {
        // A service that is already gone counts as success, so uninstalling twice works and still
        // removes the event-source key.
        if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) {
            return failure("OpenServiceW");
        }
    } else {
        SERVICE_STATUS status{};
        // A service that is not running makes ControlService fail, which skips the wait.
        if (ControlService(service.handle, SERVICE_CONTROL_STOP, &status)) {
            const DWORD deadline = GetTickCount() + kStopWaitMs;
            // Polls every 100 ms until the service stops, the status query fails or kStopWaitMs
            // has passed.
            while (QueryServiceStatus(service.handle, &status) &&
                   status.dwCurrentState != SERVICE_STOPPED && GetTickCount() < deadline) {
                Sleep(100);
            }
        }
        // A service already marked for deletion, still held open elsewhere, counts as removed.
        if (!DeleteService(service.handle) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
            return failure("DeleteService");
        }
    }
    // The result is ignored: the key may already be absent.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEventSourceKey);
    return {};
}
