#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/process/ProgramLookup.h"

// The platform's one way to start a program that outlives the caller's interest in it (an
// installer, another program of the system). Nobody waits for it, yet it keeps a living parent:
// a keeper, forked from the caller into a session of its own, starts the program, waits for its
// end and then ends itself. Programs such as pkexec refuse to serve a parent that has died, so a
// plain double fork would not do. The caller returns as soon as the program's exec succeeded or
// failed, and leaves no process for anyone to reap.
namespace platform {

struct DetachedStartOptions {
    // Where a program name without "/" is looked for.
    ProgramSearch search = ProgramSearch::ProgramFolderThenPath;
    // Called once the program has ended, with its exit status (128 + the signal's number for
    // one a signal ended; -1 when the keeper ended without telling), on a thread of its own that
    // waits for nothing else; never when the start failed. The keeper tells it through a pipe
    // that the program does not inherit.
    std::function<void(int exitStatus)> onEnd;
};

// Starts `program` (a name or a path, found as platform/process/ProgramLookup.h says) with
// `arguments` as its argv (argv[0] included) in `folder` (empty: the caller's current folder),
// with the caller's environment. The program's standard input is /dev/null, its standard output
// and error are the caller's, it inherits no other descriptor, and its signals start at their
// defaults, none blocked. 0 once it runs; otherwise the errno value of what failed (ENOENT for a
// program that is not found, or a folder that is missing), which the debug trace gets too.
int StartDetached(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                  const DetachedStartOptions& options = {});

}  // namespace platform
