#pragma once

#include <sys/types.h>
#include <string>

namespace platform {

// What a child's standard streams are: a descriptor of this process each, or -1 for /dev/null.
struct ChildStdio {
    int input;
    int output;
    int errors;
};

// Starts the program file `program` with `argv` (ending in nullptr) and this process's environment
// in `folder` (empty: the caller's), its standard streams as `stdio`, every other descriptor
// closed, every signal at its default and none blocked. With `endsWithThread` the child is killed
// (SIGKILL) once the calling thread ends, the whole program however it ends included, from before
// its program runs, and runs in a session (and process group) of its own; otherwise it is in the caller's group,
// which a terminal's signals and a kill of the group reach. Returns once the program runs or could
// not: 0 with `pid` set, or an errno value, and then no child is left.
int SpawnChild(const std::string& program, char* const argv[], const std::string& folder, const ChildStdio& stdio,
               bool endsWithThread, pid_t& pid);

}  // namespace platform
