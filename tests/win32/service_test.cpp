// ddnsd.exe as a service, run by Wine's service manager in the test prefix: installed,
// started against a stalled IP line, stopped in the middle of that transfer, a permanent
// failure ending it with its code 2, and removed again; and the service's capped log.
#include <windows.h>

#include <gtest/gtest.h>

#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/service.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace {

std::wstring widen(const std::string& ascii) {
    // Widens byte by byte, so only ASCII text comes through unchanged.
    return std::wstring(ascii.begin(), ascii.end());
}

std::string ddnsd_exe() {
    const char* dir = std::getenv("DDNS_TEST_BINARY_DIR");
    // The build folder comes from DDNS_TEST_BINARY_DIR; without it the current folder is used.
    return std::string(dir != nullptr ? dir : ".") + "/ddnsd.exe";
}

// Runs ddnsd.exe with `arguments` and returns its exit code.
DWORD run_ddnsd(const std::string& arguments) {
    // The executable path is quoted so a space in it stays part of the path.
    std::wstring command = L"\"" + widen(ddnsd_exe()) + L"\" " + widen(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "CreateProcessW: " << GetLastError();
        // 999 marks a launch failure; it is none of the exit codes the tests expect (0, 1 or 2).
        return 999;
    }
    // Waits at most a minute. A process still running then reports STILL_ACTIVE as its code, which
    // fails the caller's check.
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 999;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

std::string program_data_folder() {
    std::string folder = "C:\\ProgramData";
    wchar_t* known = nullptr;
    // Falls back to C:\ProgramData when the shell cannot name the folder. The string must be freed
    // even when the call fails, and freeing null does nothing.
    if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known) == S_OK) {
        const std::wstring wide = known;
        folder.assign(wide.begin(), wide.end());
    }
    CoTaskMemFree(known);
    return folder + "\\ddns";
}

// Opens the manager and then the ddnsd service, in member order. `handle` stays null when no such
// service is installed, which is how removal is checked.
struct Service {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE handle = OpenServiceW(manager, L"ddnsd", SERVICE_ALL_ACCESS);
    ~Service() {
        if (handle != nullptr) {
            CloseServiceHandle(handle);
        }
        CloseServiceHandle(manager);
    }
    // Polls every 20 ms until the state is reached, the query fails or the time is up. The last
    // status is returned either way, so callers check dwCurrentState themselves.
    SERVICE_STATUS wait_for(DWORD state, DWORD milliseconds) const {
        SERVICE_STATUS status{};
        const DWORD deadline = GetTickCount() + milliseconds;
        while (QueryServiceStatus(handle, &status) && status.dwCurrentState != state &&
               GetTickCount() < deadline) {
            Sleep(20);
        }
        return status;
    }
};

std::string settings_for(const std::string& ip_line_url) {
    return "[当前IP线路]\r\n线路=1\r\n[IP线路]\r\n线路1=" + ip_line_url +
           "\r\n[aliyun]\r\naccessKeyId=key-id\r\naccessSecret=secret-abcd1234\r\n"
           "当前解析IP=192.0.2.1\r\n当前解析域名=example.com\r\n当前解析ID=1\r\n"
           "当前主机记录=www\r\n";
}

std::string as_bytes(const char8_t* utf8) {
    // u8 literals are char8_t arrays; reinterpreted, they give the UTF-8 bytes searched for in the
    // log.
    return reinterpret_cast<const char*>(utf8);
}

class ServiceUnderWine : public ::testing::Test {
  protected:
    // Key handle reused by the event log source checks.
    HKEY source = nullptr;
    void SetUp() override {
        // Removes any service left by an earlier run and both log files, so each test reads only
        // its own output.
        run_ddnsd("--uninstall-service");
        DeleteFileA((program_data_folder() + "\\ddnsd.log").c_str());
        DeleteFileA((program_data_folder() + "\\ddnsd.log.1").c_str());
    }
    void TearDown() override { run_ddnsd("--uninstall-service"); }

    TempDir dir_;
};

TEST_F(ServiceUnderWine, InstalledStartedStoppedDuringATransferAndRemoved) {
    // The IP line accepts the connection and never answers: the Stop must cut it short.
    ScriptedServer stalled([](const std::string&) {
        // An empty answer that holds the connection open and never ends it.
        return ScriptedAnswer{"", 0, 0, ScriptedAnswer::End::hold};
    });
    const std::string config = dir_.file("service.ini");
    write_file_bytes(config, settings_for(stalled.url("/ip")));
    ASSERT_EQ(run_ddnsd("--install-service --config " + config), 0u);

    {
        Service service;
        ASSERT_NE(service.handle, nullptr);
        {
            // What the manager keeps: the command line, the account, a delayed automatic start,
            // a restart a minute after a failure, the display name and description.
            char buffer[8192];
            DWORD needed = 0;
            auto* cfg = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer);
            ASSERT_TRUE(QueryServiceConfigW(service.handle, cfg, sizeof buffer, &needed));
            const std::wstring command = cfg->lpBinaryPathName;
            // The manager must start the quoted executable in service mode with its settings file.
            EXPECT_NE(command.find(L"ddnsd.exe\" --service --config \""), std::wstring::npos)
                << std::string(command.begin(), command.end());
            EXPECT_EQ(cfg->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
            EXPECT_EQ(std::wstring(cfg->lpServiceStartName), L"NT AUTHORITY\\LocalService");
            EXPECT_EQ(std::wstring(cfg->lpDisplayName), L"动态域名");

            // Wine's manager has no delayed start: only Windows can show it.
            if (QueryServiceConfig2W(service.handle, SERVICE_CONFIG_DELAYED_AUTO_START_INFO,
                                     reinterpret_cast<BYTE*>(buffer), sizeof buffer, &needed)) {
                EXPECT_TRUE(
                    reinterpret_cast<SERVICE_DELAYED_AUTO_START_INFO*>(buffer)->fDelayedAutostart);
            }
            // Wine's manager does not keep them either.
            if (QueryServiceConfig2W(service.handle, SERVICE_CONFIG_FAILURE_ACTIONS,
                                     reinterpret_cast<BYTE*>(buffer), sizeof buffer, &needed) &&
                reinterpret_cast<SERVICE_FAILURE_ACTIONSW*>(buffer)->cActions > 0) {
                const auto* actions = reinterpret_cast<SERVICE_FAILURE_ACTIONSW*>(buffer);
                ASSERT_EQ(actions->cActions, 1u);
                EXPECT_EQ(actions->lpsaActions[0].Type, SC_ACTION_RESTART);
                EXPECT_EQ(actions->lpsaActions[0].Delay, 60000u);
            }
            ASSERT_TRUE(QueryServiceConfig2W(service.handle, SERVICE_CONFIG_DESCRIPTION,
                                             reinterpret_cast<BYTE*>(buffer), sizeof buffer,
                                             &needed));
            EXPECT_EQ(std::wstring(reinterpret_cast<SERVICE_DESCRIPTIONW*>(buffer)->lpDescription),
                      L"让阿里云解析记录跟随本机公网IP");
        }
        // The service is registered as an event log source under this key.
        EXPECT_EQ(
            RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ddnsd", 0,
                          KEY_READ, &source),
            ERROR_SUCCESS);
        RegCloseKey(source);
        {
            // Wine keeps the folder's security descriptor but does not enforce it.
            char descriptor[4096];
            DWORD needed = 0;
            ASSERT_TRUE(GetFileSecurityA(program_data_folder().c_str(), DACL_SECURITY_INFORMATION,
                                         descriptor, sizeof descriptor, &needed));
            wchar_t* sddl = nullptr;
            ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
                descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr));
            const std::wstring dacl = sddl;
            LocalFree(sddl);
            // Kept only where the file system takes extended attributes; without them
            // Wine reads back its own default.
            if (dacl.rfind(L"D:P", 0) == 0) {
                for (const wchar_t* who : {L";;;BA)", L";;;SY)", L";;;LS)"}) {
                    EXPECT_NE(dacl.find(who), std::wstring::npos)
                        << std::string(dacl.begin(), dacl.end());
                }
                EXPECT_EQ(dacl.find(L";;;BU)"), std::wstring::npos);
            } else {
                std::printf("settings folder's access list not kept by Wine here: %s\n",
                            std::string(dacl.begin(), dacl.end()).c_str());
            }
        }

        ASSERT_TRUE(StartServiceW(service.handle, 0, nullptr));
        EXPECT_EQ(service.wait_for(SERVICE_RUNNING, 10000).dwCurrentState,
                  static_cast<DWORD>(SERVICE_RUNNING));
        // Up to ten seconds (500 × 20 ms) for the service to connect to the stalled line, so the
        // Stop lands during that transfer.
        for (int i = 0; i < 500 && stalled.accepted_connections() == 0; ++i) {
            Sleep(20);
        }
        ASSERT_GT(stalled.accepted_connections(), 0) << "the service never asked its IP line";

        SERVICE_STATUS status{};
        const auto asked = std::chrono::steady_clock::now();
        // The time from the Stop to the stopped state is measured and kept as a test property.
        ASSERT_TRUE(ControlService(service.handle, SERVICE_CONTROL_STOP, &status));
        status = service.wait_for(SERVICE_STOPPED, 10000);
        const auto stop_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - asked)
                                 .count();
        std::printf("service stop: %lld ms from Stop to stopped\n",
                    static_cast<long long>(stop_ms));
        RecordProperty("stop_ms", static_cast<int>(stop_ms));
        EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
        // A requested stop ends with no error code.
        EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));

        // Every log line went to the file, as UTF-8 behind a byte order mark.
        const std::string log = read_file_bytes(program_data_folder() + "\\ddnsd.log");
        EXPECT_EQ(log.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_NE(log.find(as_bytes(u8"开始解析IP")), std::string::npos) << log;
        EXPECT_NE(log.find(as_bytes(u8"已停止解析IP")), std::string::npos) << log;
    }
    // Removal must delete the service and its event log source but leave the settings file as it
    // was.
    ASSERT_EQ(run_ddnsd("--uninstall-service"), 0u);
    Service gone;
    EXPECT_EQ(gone.handle, nullptr);
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ddnsd", 0,
                            KEY_READ, &source),
              ERROR_SUCCESS);
    EXPECT_EQ(read_file_bytes(config), settings_for(stalled.url("/ip")))
        << "removing the service keeps its settings";
}

TEST_F(ServiceUnderWine, IncompleteSettingsStopItWithCodeTwoAndNoRestart) {
    // The settings file is made with defaults only: no key, no domain.
    const std::string config = dir_.file("new.ini");
    ASSERT_EQ(run_ddnsd("--install-service --config " + config), 0u);
    // Finding "IP" shows the defaults were written to the file.
    EXPECT_NE(read_file_bytes(config).find("IP"), std::string::npos);

    Service service;
    ASSERT_NE(service.handle, nullptr);
    {
        // A stop with a code is no crash: the restart is kept for an end without one. Wine
        // does not keep this flag; Windows' default is off.
        char buffer[256];
        DWORD needed = 0;
        if (QueryServiceConfig2W(service.handle, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG,
                                 reinterpret_cast<BYTE*>(buffer), sizeof buffer, &needed)) {
            EXPECT_FALSE(reinterpret_cast<SERVICE_FAILURE_ACTIONS_FLAG*>(buffer)
                             ->fFailureActionsOnNonCrashFailures);
        }
    }
    ASSERT_TRUE(StartServiceW(service.handle, 0, nullptr));
    const SERVICE_STATUS status = service.wait_for(SERVICE_STOPPED, 20000);
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    // ERROR_SERVICE_SPECIFIC_ERROR says the real code is in dwServiceSpecificExitCode, which must
    // be 2.
    EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
    EXPECT_EQ(status.dwServiceSpecificExitCode, 2u);
    const std::string log = read_file_bytes(program_data_folder() + "\\ddnsd.log");
    // The log names the settings file as the reason for stopping.
    EXPECT_NE(log.find(as_bytes(u8"设置文件")), std::string::npos) << log;
}

// An install that cannot keep its settings says so and ends with 1, never as a success.
TEST_F(ServiceUnderWine, AnInstallWithoutAPlaceForItsSettingsFails) {
    const std::string folder = program_data_folder();
    std::error_code ignored;
    // Errors are ignored because the folder may not exist; a plain file then takes its place.
    std::filesystem::remove_all(folder, ignored);
    write_file_bytes(folder, "not a folder");
    const DWORD in_the_way = run_ddnsd("--install-service");
    // The blocking file is removed before the checks, so a failure cannot leave it behind.
    DeleteFileA(folder.c_str());
    EXPECT_EQ(in_the_way, 1u) << "a file where the settings folder goes";
    // A failed install leaves no service behind.
    EXPECT_EQ(Service().handle, nullptr);

    EXPECT_EQ(run_ddnsd("--install-service --config " + dir_.file("missing\\new.ini")), 1u)
        << "a settings file in a folder that is not there";
}

TEST(ServiceFromAConsole, TheServiceOptionOutsideTheManagerIsRefused) {
    // The service option run from a console, outside the manager, ends with code 2.
    EXPECT_EQ(run_ddnsd("--service --config nowhere.ini"), 2u);
}

TEST(ServiceLog, KeepsUnderItsCapWithOneOlderFileAndAByteOrderMarkInEach) {
    const std::string folder = program_data_folder();
    // This test has no fixture, so it clears both log files itself, before and after.
    DeleteFileA((folder + "\\ddnsd.log").c_str());
    DeleteFileA((folder + "\\ddnsd.log.1").c_str());
    const std::string line(1000, 'x');
    // 1100 lines of 1000 bytes plus CRLF make 1,102,200 bytes, more than the 1,048,576 of a MiB,
    // so the log must roll over at least once.
    for (int i = 0; i < 1100; ++i) {
        append_to_service_log(line);
        append_to_service_log("\r\n");
    }
    // The last line must land in the current file after the rollover.
    append_to_service_log("当前公网IP：192.0.2.7\r\n");

    const std::string current = read_file_bytes(folder + "\\ddnsd.log");
    const std::string older = read_file_bytes(folder + "\\ddnsd.log.1");
    DeleteFileA((folder + "\\ddnsd.log").c_str());
    DeleteFileA((folder + "\\ddnsd.log.1").c_str());
    EXPECT_LE(older.size(), 1024u * 1024u);
    // More than 1,000,000 bytes shows the older file was filled nearly to the cap before the
    // rollover.
    EXPECT_GT(older.size(), 1000u * 1000u);
    EXPECT_LT(current.size(), 1024u * 1024u);
    EXPECT_EQ(older.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(current.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(current.find(as_bytes(u8"当前公网IP：192.0.2.7")), std::string::npos);
}

}  // namespace
