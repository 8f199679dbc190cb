// The daemon under the service manager: the dispatcher, the control handler and the
// states the manager is told.
#include <windows.h>

#include <cstdio>

#include "platform/service.h"
#include "platform/win32/service_names.h"
#include "platform/win32/stop_request.h"

namespace {

// Exit code for a run that must not be restarted automatically; run_as_service also returns it
// when the dispatcher cannot be started.
constexpr int kExitSettingsNeeded = 2;

// State shared between run_as_service and the callbacks the service manager calls, which receive
// no pointer to it; run() gives the single instance.
struct ServiceRun {
    const std::function<int()>* daemon = nullptr;
    SERVICE_STATUS_HANDLE handle = nullptr;
    int exit_code = 0;
};

ServiceRun& run() {
    static ServiceRun state;
    return state;
}

void report(DWORD state, DWORD win32_exit = NO_ERROR, DWORD specific_exit = 0) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    // Stop and shutdown are offered only while running; the pending and stopped states accept no
    // controls.
    status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWin32ExitCode = win32_exit;
    status.dwServiceSpecificExitCode = specific_exit;
    // The manager is told to allow 2000 ms before it expects the next status change.
    status.dwWaitHint = state == SERVICE_STOP_PENDING ? 2000 : 0;
    SetServiceStatus(run().handle, &status);
}

DWORD WINAPI on_control(DWORD control, DWORD /*type*/, void* /*data*/, void* /*context*/) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            // Stop pending is reported first and the loop asked to stop; the final stopped state
            // is reported by service_main once the daemon function returns.
            report(SERVICE_STOP_PENDING);
            request_daemon_stop();
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            // Interrogate needs only NO_ERROR; the manager keeps the status last reported.
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI service_main(DWORD /*argc*/, wchar_t** /*argv*/) {
    ServiceRun& state = run();
    state.handle = RegisterServiceCtrlHandlerExW(kServiceName, on_control, nullptr);
    // Without a handle no status can be reported, so the run ends with exit code 1.
    if (state.handle == nullptr) {
        state.exit_code = 1;
        return;
    }
    report(SERVICE_RUNNING);
    // Blocks for the daemon's whole run; on_control is called on another thread meanwhile.
    state.exit_code = (*state.daemon)();
    if (state.exit_code == 0) {
        report(SERVICE_STOPPED);
    } else if (state.exit_code == kExitSettingsNeeded) {
        // Not restarted: the settings or the account must change first.
        report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, kExitSettingsNeeded);
    } else {
        // Ends without a reported stop, which the manager's recovery restarts.
        ExitProcess(static_cast<UINT>(state.exit_code));
    }
}

}  // namespace

int run_as_service(const std::function<int()>& daemon) {
    // Only the address is kept: daemon must stay alive until the dispatcher returns, which happens
    // after service_main has finished.
    run().daemon = &daemon;
    // A writable array, since the table entry takes a non-const name.
    wchar_t name[] = L"ddnsd";
    SERVICE_TABLE_ENTRYW table[] = {{name, service_main}, {nullptr, nullptr}};
    // The call fails when the process was not started by the service manager, for example when run
    // from a console.
    if (!StartServiceCtrlDispatcherW(table)) {
        std::fprintf(stderr, "ddnsd: --service: 只能由服务管理器启动 (错误 %lu)\n", GetLastError());
        return kExitSettingsNeeded;
    }
    return run().exit_code;
}
