#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/process/ProgramLookup.h"

// The platform's one way to start a program that outlives the caller's interest in it (an
// installer, another program of the system). Nobody waits for it, and the caller leaves no copy
// of itself behind: a middle process forked from the caller spawns the program and ends at once,
// so the program runs in a session of its own, reparented to init (or the nearest subreaper),
// which reaps it. Programs such as pkexec refuse to serve a parent that has died: those start
// under a keeper, a small program of its own (ProgramKeeper, built beside the programs that need
// it) that the middle process spawns instead, which starts the program, waits for its end and then
// ends itself. A caller that wants to know how the program ended asks for `onEnd`: then the
// program is the caller's own child (spawned, never a copy of the caller), in a session of its
// own, and a thread of the caller waits for it. The caller returns as soon as the program's start
// succeeded or failed.
namespace platform {

struct DetachedStartOptions {
    // Where a program name without "/" is looked for.
    ProgramSearch search = ProgramSearch::ProgramFolderThenPath;
    // The path of ProgramKeeper, for a program that needs a living parent; empty: none.
    std::string keeper;
    // Called once the program has ended, with its exit status (128 + the signal's number for one
    // a signal ended), on a thread of its own that waits for nothing else; never when the start
    // failed. Not together with a keeper: the caller is the program's living parent then.
    std::function<void(int exitStatus)> onEnd;
};

// Starts `program` (a name or a path, found as platform/process/ProgramLookup.h says) with
// `arguments` as its argv (argv[0] included) in `folder` (empty: the caller's current folder),
// with the caller's environment. The program's standard input is /dev/null, its standard output
// and error are the caller's, it inherits no other descriptor, and its signals start at their
// defaults, none blocked. 0 once it runs; otherwise the errno value of what failed (ENOENT for a
// program that is not found, or a folder or keeper that is missing), which the debug trace gets too.
int StartDetached(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                  const DetachedStartOptions& options = {});

}  // namespace platform
