// Reading the command line.
#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "app/settings.h"
#include "platform/files.h"

// Reads the arguments left to right and stops at the first one not understood, which is kept in
// `error`. Window options are not understood by ddnsd, and the service options only by ddnsd. For
// example, "ddnsd --start" gives error "--start".
CommandLine parse_command_line(int argc, char** argv, const char* program) {
    CommandLine line;
    line.program = program;
    // The daemon has no window to start from or to minimize.
    const bool daemon = std::strcmp(program, "ddnsd") == 0;
    // The loop stops as soon as `error` is set, so later arguments are never looked at.
    for (int i = 1; i < argc && line.error.empty(); ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            line.help = true;
        } else if (std::strcmp(a, "--version") == 0) {
            line.version = true;
        } else if (std::strcmp(a, "--headless") == 0) {
            line.headless = true;
        } else if (std::strcmp(a, "--once") == 0) {
            // Both --once and --service imply headless; --headless alone leaves `once` false.
            line.once = true;
            line.headless = true;
        } else if (std::strcmp(a, "--demo-fast") == 0) {
            line.demo_fast = true;
        } else if (std::strcmp(a, "--start") == 0 && !daemon) {
            line.start = true;
        } else if (std::strcmp(a, "--minimized") == 0 && !daemon) {
            line.minimized = true;
        } else if (std::strcmp(a, "--install-service") == 0 && daemon) {
            line.install_service = true;
        } else if (std::strcmp(a, "--uninstall-service") == 0 && daemon) {
            line.uninstall_service = true;
        } else if (std::strcmp(a, "--service") == 0 && daemon) {
            line.service = true;
            line.headless = true;
        } else if (std::strcmp(a, "--config") == 0 && i + 1 < argc) {
            line.config = argv[++i];
        } else {
            line.error = a;
        }
    }
    return line;
}

// The daemon's text leaves out the window options and adds the service ones; the rest is shared.
Text usage_text(const char* program) {
    const bool daemon = std::strcmp(program, "ddnsd") == 0;
    Text usage = Text("Usage: ") + program +
                 (daemon ? " [--once] [--config FILE]\n"
                         : " [--start] [--minimized] [--headless] [--once] [--config FILE]\n");
    usage +=
        "Keeps one A record of an Alibaba Cloud DNS domain pointed at this machine's\n"
        "public IPv4 address.\n"
        "\n";
    if (!daemon) {
        usage +=
            "  --start        start checking at once, as the start button does\n"
            "  --minimized    start with the window hidden in the system tray (minimized\n"
            "                 when the desktop has no tray)\n"
            "  --headless     run without a window (as ddnsd does): log to standard output,\n"
            "                 check every 60 s\n";
    }
    usage +=
        "  --once         one check, then exit: 0 updated or in sync, 1 no address,\n"
        "                 2 settings or account must change, 3 a passing failure\n"
        "  --config FILE  use FILE as the settings file\n";
    if (daemon) {
        usage +=
            "  --install-service    (Windows, as administrator) register the service ddnsd,\n"
            "                 started at boot, with FILE or %ProgramData%\\ddns\\ddns_config.ini\n"
            "  --uninstall-service  stop and remove that service\n";
    }
    usage +=
        "  --help         show this text\n"
        "  --version      show the version\n"
        "\n"
        "Running, it exits 0 on SIGTERM/SIGINT/SIGHUP, 1 when the IP line fails, 2 when\n"
        "the settings are incomplete or the key, account or record must change.\n"
        "Environment: DDNS_API_URL overrides the DNS API endpoint\n"
        "(default https://alidns.aliyuncs.com/).\n";
    return usage;
}

// The settings path is made absolute so that the program started at login, from whatever
// directory, reads the same file.
TextArray start_at_login_arguments(const CommandLine& line) {
    TextArray arguments = {"--start", "--minimized"};
    if (!line.config.empty()) {
        arguments.push_back("--config");
        arguments.push_back(absolute_path(line.config));
    }
    return arguments;
}

// A bad argument is handled before --help, and --help before --version. A bad argument prints the
// usage to standard error and exits 2, while help and version print to standard output and exit 0.
bool apply_command_line(const CommandLine& line, int& exit_code) {
    const char* program = line.program;
    if (!line.error.empty()) {
        std::fprintf(stderr, "%s: unknown argument: %s\n\n%s", program, line.error.c_str(),
                     usage_text(program).c_str());
        exit_code = 2;
        return false;
    }
    if (line.help) {
        std::fputs(usage_text(program).c_str(), stdout);
        exit_code = 0;
        return false;
    }
    if (line.version) {
        std::printf("%s %s\n", program, DDNS_VERSION);
        exit_code = 0;
        return false;
    }
    // The settings file override is applied only when the program goes on, so --help or --version
    // never touches it.
    if (!line.config.empty()) {
        set_settings_file_override(line.config);
    }
    return true;
}
