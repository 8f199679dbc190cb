// A program run as a child process with pipes on its standard output and error.
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

// The POSIX environment of this process, which environment_without copies for the child.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// The same value as the header's initial exit_code_. It lies outside 0 to 255 and outside 128 plus
// a signal, so no real exit status can take it.
constexpr int kRunning = -1000;

// Uses steady_clock, so a change to the wall clock does not move the deadline; fractions of a
// second are kept.
Clock::time_point deadline(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// This process's environment ("NAME=value" entries) without the variables in `unset`.
std::vector<std::string> environment_without(const std::vector<std::string>& unset) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // An entry with no '=' takes its whole text as its name.
        const std::string name = text.substr(0, text.find('='));
        bool dropped = false;
        for (const std::string& gone : unset) {
            dropped = dropped || name == gone;
        }
        if (!dropped) {
            entries.push_back(text);
        }
    }
    return entries;
}

}  // namespace

// Both GoogleTest summary lines must be present: a filter that matched nothing still exits 0, but
// does not print them.
bool ran_one_passing_test(const std::string& out) {
    return out.find("[==========] 1 test from 1 test suite ran.") != std::string::npos &&
           out.find("[  PASSED  ] 1 test.") != std::string::npos;
}

// With sh -c, the first argument after the script is $0. So with two binds the script reads: mount
// --bind "$0" P0 && mount --bind "$1" P1 && true || exit 77; exec "$2" --gtest_filter=NAME. If any
// mount fails the && chain fails and the shell exits with 77; with no binds the chain is only
// true.
IsolatedTestRun run_test_with_own_files(
    const std::string& test_name, const std::vector<std::pair<std::string, std::string>>& binds,
    const std::string& marker, double seconds) {
    constexpr int kCannotIsolate = 77;
    // The files are the script's positional arguments, the test program the last.
    std::string script;
    std::vector<std::string> arguments = {"--mount", "sh", "-c", ""};
    for (std::size_t i = 0; i < binds.size(); ++i) {
        script += "mount --bind \"$" + std::to_string(i) + "\" " + binds[i].second + " && ";
        arguments.push_back(binds[i].first);
    }
    script += "true || exit " + std::to_string(kCannotIsolate) + "; exec \"$" +
              std::to_string(binds.size()) + "\" --gtest_filter=" + test_name;
    arguments[3] = script;
    // /proc/<pid>/exe is this running test program, so the child runs the very same program.
    arguments.push_back("/proc/" + std::to_string(getpid()) + "/exe");

    // The marker is set only while the child starts, so the child inherits it and this process
    // does not keep it for its later tests.
    setenv(marker.c_str(), "1", 1);
    ChildProcess child("/usr/bin/unshare", arguments, kTestShardVariables);
    unsetenv(marker.c_str());
    IsolatedTestRun run;
    if (!child.started()) {
        run.isolated = true;  // a failure to report, not a system without namespaces
        run.err = "unshare did not start";
        return run;
    }
    run.exit_code = child.wait_exit(seconds);
    run.out = child.out;
    run.err = child.err;
    // Exit 77 means a bind mount failed. Exit 1 with "unshare" on standard error means unshare
    // itself was refused a namespace. Either way this is a system without isolation, not a test
    // failure.
    run.isolated = run.exit_code != kCannotIsolate &&
                   !(run.exit_code == 1 && child.err.find("unshare") != std::string::npos);
    return run;
}

// On any failure pid_ stays -1, so started() reports false.
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& unset) {
    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC keeps all four pipe ends out of the child. The dup2 actions still give the child
    // the write ends as fds 1 and 2, because a duplicate does not carry close-on-exec.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // argv[0] is also the path given to posix_spawn, which does not search PATH, so `program` must
    // be a path.
    std::vector<std::string> texts = {program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = environment_without(unset);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // On a failed spawn the read ends are still stored, and they report end of file once the write
    // ends below are closed.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write ends lets a read return end of file once the child, and anything
    // that inherited its pipes, has closed them.
    close(out_pipe[1]);
    close(err_pipe[1]);
    fds_[0] = out_pipe[0];
    fds_[1] = err_pipe[0];
}

// Kills only a child that has not been reaped. waitpid then reaps it so no zombie is left behind.
ChildProcess::~ChildProcess() {
    if (pid_ > 0 && exit_code_ == kRunning) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : fds_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// Returns early, with a last check of the needle, when the deadline passes or both pipes have
// closed.
bool ChildProcess::wait_for_output(const std::string& needle, double seconds) {
    Clock::time_point end = deadline(seconds);
    while (out.find(needle) == std::string::npos) {
        if (Clock::now() >= end || !read_some(100)) {
            return out.find(needle) != std::string::npos;
        }
    }
    return true;
}

// Reads between WNOHANG checks so a child that fills a pipe is not left blocked on it while this
// waits.
int ChildProcess::wait_exit(double seconds) {
    Clock::time_point end = deadline(seconds);
    while (pid_ > 0 && exit_code_ == kRunning && Clock::now() < end) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // A child killed by a signal reports 128 plus the signal, as shells do; for example,
            // SIGKILL (9) gives 137.
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        read_some(50);
    }
    // What the program wrote before it ended.
    while (exit_code_ != kRunning && read_some(0)) {
    }
    return exit_code_ == kRunning ? -1 : exit_code_;
}

// Closes only standard output; standard error is still read.
void ChildProcess::close_output() {
    if (fds_[0] >= 0) {
        close(fds_[0]);
        fds_[0] = -1;
    }
}

// Waits up to `timeout_ms` for output and reads it; false once both pipes are closed,
// or when nothing came within a zero time-out.
bool ChildProcess::read_some(int timeout_ms) {
    // poll ignores an entry whose fd is -1, so a pipe that is already closed takes no part.
    pollfd polled[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    int ready = poll(polled, 2, timeout_ms);
    if (ready <= 0) {
        // A time-out or poll error counts as 'keep waiting' only when the time-out was positive
        // and a pipe is still open.
        return timeout_ms > 0 && (fds_[0] >= 0 || fds_[1] >= 0);
    }
    std::string* sinks[2] = {&out, &err};
    for (int i = 0; i < 2; ++i) {
        if (polled[i].revents == 0) {
            continue;
        }
        char buffer[4096];
        ssize_t n = read(fds_[i], buffer, sizeof buffer);
        if (n > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
            // A read of 0 (end of file) or an error closes that pipe for good.
            close(fds_[i]);
            fds_[i] = -1;
        }
    }
    return fds_[0] >= 0 || fds_[1] >= 0;
}
