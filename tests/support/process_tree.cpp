// Reading /proc for other processes.
#include "support/process_tree.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Scans every /proc entry; a process that ends before its stat is read yields an empty line, which
// the check on ')' skips.
std::vector<pid_t> child_processes(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (command) state ppid ...": the command may hold blanks and parentheses.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        // After the last ')' come the state and then the parent's pid, e.g. ") S 812 ..." gives
        // state "S" and ppid 812.
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent) {
            children.push_back(static_cast<pid_t>(std::atol(name.c_str())));
        }
    }
    return children;
}

// Rescans the children every 10 ms; the do-while checks once even when `seconds` is 0.
pid_t wait_for_child_process(pid_t parent, double seconds, bool (*wanted)(pid_t)) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        for (pid_t child : child_processes(parent)) {
            // A null `wanted` takes the first child found.
            if (wanted == nullptr || wanted(child)) {
                return child;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return -1;
}

bool process_exists(pid_t pid) {
    // Signal 0 only checks the pid; EPERM means the process exists but cannot be signalled, so
    // only ESRCH counts as gone.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

bool maps_file(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(in, line)) {
        // Matches only in the path column, which starts at the first '/'; anonymous mappings have
        // no path and never match.
        const std::size_t path = line.find('/');
        if (path != std::string::npos && line.find(name, path) != std::string::npos) {
            return true;
        }
    }
    return false;
}
