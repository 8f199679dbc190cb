// What the programs cost while they wait: the daemon (ddnsd) and the window program's
// headless mode (ddns --headless), each against the fake DNS endpoint over HTTPS (a test
// authority trusted through SSL_CERT_FILE) and an IP page on loopback, checking every 5 s
// (--demo-fast). Reports the time from the process start to its first log line; once
// idle between two checks its resident (RSS), proportional (PSS), unique (USS) and
// anonymous memory, threads and wake-ups; and the CPU time of one check, children
// included: (a run of several checks less a --once run) / (the checks it added).
// Then what loading libcurl alone costs a new process (fork, dlopen, curl_global_init).
// Usage: bench_daemon_idle [BUILD_DIR] [CHECKS]
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "spawn_program.h"
#include "support/fake_dns_api.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace {

using Clock = std::chrono::steady_clock;

// The targets of the daemon, idle between two checks.
constexpr double kRssTargetMb = 4.5;
constexpr double kAnonTargetMb = 1.0;
constexpr double kCpuPerCheckTargetMs = 8.0;
constexpr double kFirstLineTargetMs = 10.0;

// "当前公网IP：" starts every check that probed; "等待60s" ends it.
const std::string kCheckStart = "\xE5\xBD\x93\xE5\x89\x8D\xE5\x85\xAC\xE7\xBD\x91IP\xEF\xBC\x9A";
const std::string kCheckDone =
    "\xE7\xAD\x89\xE5\xBE\x85"
    "60s";

long field_kb(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::atol(line.c_str() + name.size() + 1);
        }
    }
    return 0;
}

std::string proc(pid_t pid, const std::string& file) {
    return "/proc/" + std::to_string(pid) + "/" + file;
}

// Context switches of every thread of the process.
long switches(pid_t pid) {
    long total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(proc(pid, "task"))) {
        const std::string status = entry.path().string() + "/status";
        total += field_kb(status, "voluntary_ctxt_switches") +
                 field_kb(status, "nonvoluntary_ctxt_switches");
    }
    return total;
}

std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

double cpu_ms(const rusage& usage) {
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The program's output so far, read until `done` says enough or `seconds` pass.
class Output {
  public:
    explicit Output(int fd) : fd_(fd) {}
    ~Output() { close(fd_); }
    template <typename Done>
    void read_until(Done done, int seconds, Clock::time_point started = Clock::now()) {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
        char buffer[4096];
        while (!done(text) && Clock::now() < end) {
            pollfd entry{fd_, POLLIN, 0};
            if (poll(&entry, 1, 1000) <= 0) {
                continue;
            }
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            if (text.empty()) {
                first_line_ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    std::string text;
    double first_line_ms = 0;

  private:
    int fd_;
};

struct Figures {
    double first_line_ms = 0;
    double rss_mb = 0;
    double pss_mb = 0;
    double uss_mb = 0;
    double anon_mb = 0;
    int threads = 0;
    long wakeups = 0;
    double run_cpu_ms = 0;  // the whole run, children included
    double own_cpu_ms = 0;  // the process itself from its first check's end to its last's
    int checks = 0;
};

// CPU time of the process itself (every thread, not its children), in milliseconds.
double own_cpu_ms(pid_t pid) {
    double total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(proc(pid, "task"))) {
        std::ifstream in(entry.path().string() + "/schedstat");
        double nanoseconds = 0;
        in >> nanoseconds;
        total += nanoseconds / 1e6;
    }
    return total;
}

Figures measure(std::vector<std::string> command, int checks) {
    Figures f;
    command.push_back("--demo-fast");
    int out = -1;
    const Clock::time_point started = Clock::now();
    const pid_t pid = spawn_program(command, out);
    if (pid < 0) {
        return f;
    }
    Output output(out);
    output.read_until(
        [](const std::string& text) { return text.find(kCheckDone) != std::string::npos; }, 30,
        started);
    f.first_line_ms = output.first_line_ms;
    // Between the first check and the second, 5 s after the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double own_before = own_cpu_ms(pid);
    const long before = switches(pid);
    const std::string rollup = proc(pid, "smaps_rollup");
    f.rss_mb = static_cast<double>(field_kb(proc(pid, "status"), "VmRSS")) / 1024.0;
    f.anon_mb = static_cast<double>(field_kb(proc(pid, "status"), "RssAnon")) / 1024.0;
    f.pss_mb = static_cast<double>(field_kb(rollup, "Pss")) / 1024.0;
    f.uss_mb =
        static_cast<double>(field_kb(rollup, "Private_Clean") + field_kb(rollup, "Private_Dirty")) /
        1024.0;
    f.threads = static_cast<int>(field_kb(proc(pid, "status"), "Threads"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    f.wakeups = switches(pid) - before;
    // More checks, each ended before the stop.
    output.read_until(
        [checks](const std::string& text) {
            return count_of(text, kCheckStart) >= static_cast<std::size_t>(checks) &&
                   count_of(text, kCheckDone) >= static_cast<std::size_t>(checks);
        },
        checks * 5 + 30);
    f.checks = static_cast<int>(count_of(output.text, kCheckDone));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    f.own_cpu_ms = own_cpu_ms(pid) - own_before;
    kill(pid, SIGTERM);
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    f.run_cpu_ms = cpu_ms(usage);
    return f;
}

// Start, one check (with its read-back) and the exit, children included.
double once_cpu_ms(std::vector<std::string> command) {
    command.push_back("--once");
    int out = -1;
    const pid_t pid = spawn_program(command, out);
    if (pid < 0) {
        return 0;
    }
    Output output(out);
    output.read_until([](const std::string&) { return false; }, 60);
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    return cpu_ms(usage);
}

// A new process that loads libcurl and initialises it, as each check's child does (GnuTLS,
// which only librtmp needs, not started).
double libcurl_load_cpu_ms(int times) {
    double total = 0;
    for (int i = 0; i < times; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("GNUTLS_NO_IMPLICIT_INIT", "1", 0);
            void* library = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
            if (library == nullptr) {
                _exit(1);
            }
            auto init = reinterpret_cast<int (*)(long)>(dlsym(library, "curl_global_init"));
            _exit(init != nullptr && init(3) == 0 ? 0 : 1);
        }
        rusage usage{};
        int status = 0;
        wait4(pid, &status, 0, &usage);
        total += cpu_ms(usage);
    }
    return total / times;
}

std::string settings_text(const std::string& page_url, const std::string& record_id) {
    return "[\xB5\xB1\xC7\xB0IP\xCF\xDF\xC2\xB7]\r\n\xCF\xDF\xC2\xB7=1\r\n"
           "[IP\xCF\xDF\xC2\xB7]\r\n\xCF\xDF\xC2\xB7"
           "1=" +
           page_url +
           "\r\n[aliyun]\r\naccessKeyId=key-id\r\naccessSecret=key-"
           "secret\r\n\xB5\xB1\xC7\xB0\xBD\xE2\xCE\xF6IP=203.0.113.7\r\n"
           "\xB5\xB1\xC7\xB0\xBD\xE2\xCE\xF6\xD3\xF2\xC3\xFB=example.com"
           "\r\n\xB5\xB1\xC7\xB0\xBD\xE2\xCE\xF6ID=" +
           record_id + "\r\n\xB5\xB1\xC7\xB0\xD6\xF7\xBB\xFA\xBC\xC7\xC2\xBC=www\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::string build = argc > 1 ? argv[1] : std::string();
    if (build.empty()) {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        build = std::string(self, n > 0 ? static_cast<std::size_t>(n) : 0);
        build = build.substr(0, build.rfind('/')) + "/..";
    }
    const int checks = argc > 2 ? std::max(2, std::atoi(argv[2])) : 6;

    const TestCertificates& certificates = test_certificates();
    if (!certificates.ok) {
        std::fprintf(stderr, "cannot make the test certificates (openssl)\n");
        return 1;
    }
    FakeDnsApi fake(certificates.server_cert_file, certificates.server_key_file);
    fake.set_access_key("key-id", "key-secret");
    const std::string record_id = fake.add_record("example.com", "www", "203.0.113.7");
    LoopbackServer page;
    page.server().Get("/ip", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("IP: 203.0.113.7", "text/plain");
    });
    page.start();
    setenv("DDNS_API_URL", fake.url().c_str(), 1);
    setenv("SSL_CERT_FILE", certificates.ca_file.c_str(), 1);
    TempDir dir;
    const std::string config = dir.file("ddns_config.ini");

    std::printf("API over HTTPS (%s), a check every 5 s, %d checks a run\n", fake.url().c_str(),
                checks);
    std::printf("%-16s %10s %8s %8s %8s %8s %7s %9s %11s\n", "program", "first line", "idle RSS",
                "PSS", "USS", "anon", "threads", "wake-ups", "CPU/check");
    const std::vector<std::vector<std::string>> programs = {
        {build + "/ddnsd", "--config", config},
        {build + "/ddns", "--headless", "--config", config},
    };
    for (const auto& command : programs) {
        write_file_bytes(config, settings_text(page.url("/ip"), record_id));
        const double once = once_cpu_ms(command);
        const Figures f = measure(command, checks);
        const double per_check = f.checks > 1 ? (f.run_cpu_ms - once) / (f.checks - 1) : 0;
        const std::string name = command[0].substr(command[0].rfind('/') + 1) +
                                 (command.size() > 3 ? " --headless" : "");
        std::printf("%-16s %7.1f ms %5.1f MB %5.1f MB %5.1f MB %5.1f MB %7d %4ld in 2s %8.1f ms\n",
                    name.c_str(), f.first_line_ms, f.rss_mb, f.pss_mb, f.uss_mb, f.anon_mb,
                    f.threads, f.wakeups, per_check);
        std::printf(
            "%-16s start and first check (--once): %.1f ms CPU; %d checks: %.1f ms, "
            "%.2f ms a check in the process itself\n",
            "", once, f.checks, f.run_cpu_ms, f.own_cpu_ms / (f.checks - 1));
        std::fflush(stdout);
    }
    std::printf("libcurl loaded by a new process (fork, dlopen, curl_global_init): %.1f ms CPU\n",
                libcurl_load_cpu_ms(20));
    std::printf(
        "targets for ddnsd: first line <= %.0f ms, idle RSS <= %.1f MB, anon <= %.1f MB, "
        "CPU/check <= %.0f ms\n",
        kFirstLineTargetMs, kRssTargetMb, kAnonTargetMb, kCpuPerCheckTargetMs);
    return 0;
}
