// A program run as a child process with pipes on its standard output and error,
// for tests and benchmarks of the built program.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// GoogleTest's shard variables, which ctest sets for each shard of a test program. A test
// that runs its own program again for one test must leave them out, or the child is
// dealt its share of that one test, often none.
inline const std::vector<std::string> kTestShardVariables = {"GTEST_TOTAL_SHARDS",
                                                             "GTEST_SHARD_INDEX"};

// True when a test program's output says exactly one test ran and passed: a child that
// ran none (a filter that matched nothing) also exits 0.
bool ran_one_passing_test(const std::string& out);

// How a test run again in a private mount namespace ended.
struct IsolatedTestRun {
    bool isolated = false;  // false: this system gives no such namespace (see err)
    int exit_code = -1;
    std::string out;
    std::string err;
};
// Runs the test `test_name` of this program again in a private mount namespace in which
// each file of `binds` ({file, system path}) stands over its system path, with `marker`
// set in its environment so that the test knows it is the run inside. Needs root.
IsolatedTestRun run_test_with_own_files(
    const std::string& test_name, const std::vector<std::pair<std::string, std::string>>& binds,
    const std::string& marker, double seconds);

class ChildProcess {
  public:
    // Starts `program` with `arguments`, in this process's environment less the variables
    // named in `unset`.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& unset = {});
    // Kills the program when it is still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Reads standard output until `needle` appears; false when it did not in time.
    bool wait_for_output(const std::string& needle, double seconds);
    // The exit code (128 + the signal for a killed program), or -1 when the program
    // did not end in time.
    int wait_exit(double seconds);
    // Closes our end of the program's standard output, as a reader that goes away does.
    void close_output();

    std::string out;  // standard output read so far
    std::string err;  // standard error read so far

  private:
    bool read_some(int timeout_ms);

    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};  // standard output, standard error
    int exit_code_ = -1000;  // still running
};
