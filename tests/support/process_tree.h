// Other processes as /proc shows them: the children a process started, whether a process
// is still there, and which files it has mapped.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Processes whose parent is `parent`, zombies included.
std::vector<pid_t> child_processes(pid_t parent);
// Waits up to `seconds` for `parent` to have a child for which `wanted` holds; -1 if none.
pid_t wait_for_child_process(pid_t parent, double seconds, bool (*wanted)(pid_t) = nullptr);
// False once the process has ended and was reaped by its parent.
bool process_exists(pid_t pid);
// True when a file whose path holds `name` (a library: "libcurl") is mapped in `pid`.
bool maps_file(pid_t pid, const std::string& name);
