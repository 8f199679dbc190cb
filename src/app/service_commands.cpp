// ddnsd's service options.
#include "app/service_commands.h"

#include "app/headless.h"
#include "app/settings.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/service.h"

namespace {

// Turns a ServiceResult into the exit code and prints why on standard error: done gives 0 and
// prints nothing, not_administrator and not_available give 2 (nothing changed), and failed leaves
// the switch to give 1 with the system's own detail; `what` names the action in the message, such
// as "安装" or "卸载".
int say_refused(const ServiceResult& result, const char* what) {
    switch (result.status) {
        case ServiceStatus::done:
            return 0;
        case ServiceStatus::not_administrator:
            write_to_console(ConsoleStream::error,
                             Text("ddnsd: ") + what +
                                 "服务需要管理员权限：请以管理员身份运行。未做任何更改。\n");
            return 2;
        case ServiceStatus::not_available:
            write_to_console(
                ConsoleStream::error,
                "ddnsd: 本系统没有可安装的服务，请用系统自己的服务管理（如 systemd）。\n");
            return 2;
        case ServiceStatus::failed:
            break;
    }
    write_to_console(ConsoleStream::error,
                     Text("ddnsd: ") + what + "服务失败：" + result.detail + "\n");
    return 1;
}

// With no --config the service's default file is used; a named one is made absolute, so the path
// the service is given does not depend on the folder the process was started from.
Text service_settings_file(const CommandLine& line) {
    return line.config.empty() ? default_service_settings_file() : absolute_path(line.config);
}

}  // namespace

int install_daemon_service(const CommandLine& line) {
    const Text file = service_settings_file(line);
    const int code = say_refused(install_service(file), "安装");
    if (code != 0) {
        return code;
    }
    // Set before the defaults are written, so write_default_settings() fills the service's file
    // and not the one settings_file_path() would otherwise pick.
    set_settings_file_override(file);
    // A file already there is kept as it is; defaults are written only when it is missing.
    if (!file_exists(file) && !write_default_settings()) {
        // Installed, but a service without its settings file would only fail at start.
        write_to_console(ConsoleStream::error,
                         "ddnsd: 已安装服务 ddnsd，但设置文件无法写入：" + file + "\n");
        return 1;
    }
    write_to_console(ConsoleStream::output,
                     "已安装服务 ddnsd（开机后自动启动）。设置文件：" + file + "\n");
    return 0;
}

int uninstall_daemon_service() {
    // Says nothing on refusal beyond say_refused's line; the settings file is never removed.
    const int code = say_refused(uninstall_service(), "卸载");
    if (code == 0) {
        write_to_console(ConsoleStream::output, "已停止并删除服务 ddnsd，设置文件保留。\n");
    }
    return code;
}

int run_daemon_service(int argc, char** argv, const CommandLine& line) {
    // Must come before run_headless, which loads the settings through settings_file_path().
    set_settings_file_override(service_settings_file(line));
    // The lambda's return value is the service's exit code; the event log gets one entry at start
    // and one at stop, the stop entry marked as an error for any code other than 0.
    return run_as_service([&] {
        report_service_event(ServiceEvent::information, "动态域名服务已启动");
        const int code = run_headless(argc, argv, line);
        report_service_event(code == 0 ? ServiceEvent::information : ServiceEvent::error,
                             "动态域名服务已停止，退出码 " + std::to_string(code));
        return code;
    });
}
