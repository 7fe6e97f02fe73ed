/*
 * Checks the arguments, hands the work to the tree and trash functions, and turns their errno
 * values into the shell's result codes. Copy and move take two passes: the first works out every
 * target and refuses a folder bound for its own inside, the second transfers in order until one
 * fails. A missing destination folder is made between the two. What happens to a taken name is
 * decided for each transfer just before it runs.
 */
#include "platform/fs/ShellFileOperation.h"

#include <sys/stat.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/fs/FileId.h"
#include "platform/fs/FileTree.h"
#include "platform/fs/NumberedName.h"
#include "platform/fs/Trash.h"
#include "platform/text/PathText.h"

namespace platform {
namespace {

// lstat does not follow links, so a dangling link exists as a source and also counts as a taken
// target name.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

int ResultOf(int error) { return error == 0 ? 0 : DE_ERROR_UNKNOWN; }

// Whether `target` would lie inside the folder `source` (or be it): the nearest of its folders
// that exists is the source or lies inside it. Missing folders need not be made to know.
bool IsInside(const std::string& target, const std::string& source) {
    const auto folder = FileIdOf(source);
    if (!folder) return false;
    char real[PATH_MAX];
    for (std::string probe = target;;) {
        // Climbs from the target's parent to the first folder that exists. For source "/a" and
        // target "/a/x/y" with "/a/x" missing, the probe goes from "/a/x" to "/a".
        probe = WithoutTrailingSlashes(PathFolder(WithoutTrailingSlashes(probe)));
        // A bare name has no folder part and lies in the current folder.
        if (probe.empty()) probe = ".";
        if (realpath(probe.c_str(), real)) break;
        if (errno != ENOENT || probe == "." || probe == "/") return false;
    }
    // Compares file identities up the resolved path, so neither links nor another spelling of the
    // source can hide that it is an ancestor.
    for (std::string at = real;; at = WithoutTrailingSlashes(PathFolder(at))) {
        if (FileIdOf(at) == folder) return true;
        if (at == "/" || at.empty()) return false;
    }
}

int Delete(const std::string& source, unsigned flags) {
    // The slash must go, as lstat on "link/" would look at the folder behind the link and not at
    // the link.
    if (!Exists(WithoutTrailingSlashes(source))) return ERROR_FILE_NOT_FOUND;
    return ResultOf(flags & FOF_ALLOWUNDO ? MoveToTrash(source) : DeleteTree(source));
}

// An errno value; EEXIST when the target was taken and `replace` is off.
int Transfer(unsigned operation, const std::string& source, const std::string& target, bool replace) {
    return operation == FO_MOVE ? MoveTree(source, target, replace) : CopyTree(source, target, replace);
}

int TransferOne(unsigned operation, const std::string& source, const std::string& target, unsigned flags) {
    if (!Exists(source)) return ERROR_FILE_NOT_FOUND;
    if (!Exists(target)) {
        const int error = Transfer(operation, source, target, false);
        // The name was free a moment ago, so EEXIST means that it was taken meanwhile; the flags
        // are not asked again.
        return error == EEXIST ? DE_OPCANCELLED : ResultOf(error);
    }
    if (flags & FOF_RENAMEONCOLLISION) {
        // A folder is numbered after its whole name, dots included: "clip.v2" becomes
        // "clip.v2(1)", while the file "clip.mp4" becomes "clip(1).mp4".
        const bool folder = IsFolder(source);
        int error = 0;
        FirstFreeNumberedName(PathFolder(target), folder ? PathName(target) : PathBaseName(target),
                              folder ? std::string() : PathExtension(target), [&](const std::string& candidate) {
                                  if (Exists(candidate)) return true;
                                  // The transfer itself claims the name. EEXIST moves on to the
                                  // next number; success or any other error stops the numbering,
                                  // and `error` carries the outcome out.
                                  error = Transfer(operation, source, candidate, false);
                                  return error == EEXIST;
                              });
        return ResultOf(error);
    }
    // Tested after the numbering branch, so a file copied onto itself with FOF_RENAMEONCOLLISION
    // gets a numbered copy instead of this refusal.
    if (FileIdOf(source) == FileIdOf(target)) return DE_SAMEFILE;
    if (!(flags & FOF_NOCONFIRMATION)) return DE_OPCANCELLED;
    return ResultOf(Transfer(operation, source, target, true));
}

int CopyOrMove(unsigned operation, const std::vector<std::string>& sources, const std::string& destination,
               unsigned flags) {
    const bool mayMakeFolders = flags & (FOF_NOCONFIRMMKDIR | FOF_NOCONFIRMATION);
    // back() needs a destination that is not empty, which ShellFileOperation checks before the
    // call.
    const bool intoFolder = IsFolder(destination) || destination.back() == '/' || sources.size() > 1;
    const std::string folder = intoFolder ? destination : PathFolder(destination);
    std::vector<std::pair<std::string, std::string>> transfers;  // source, target
    for (const std::string& path : sources) {
        // Without its trailing slash the path ends in a name: "/a/b/" sent into "/d" gets the
        // target "/d/b".
        const std::string source = WithoutTrailingSlashes(path);
        const std::string target = intoFolder ? WithTrailingSlash(folder) + PathName(source) : destination;
        // Refused before anything is made, missing destination folders included.
        if (IsFolder(source) && IsInside(target, source)) return DE_DESTSUBTREE;
        transfers.emplace_back(source, target);
    }
    // An empty folder means a bare new name in the current folder, where nothing has to be made.
    if (!folder.empty() && !IsFolder(folder)) {
        if (!mayMakeFolders) return DE_OPCANCELLED;
        if (!MakeFolders(folder)) return DE_ERROR_UNKNOWN;
    }
    for (const auto& [source, target] : transfers) {
        if (const int result = TransferOne(operation, source, target, flags); result != 0) return result;
    }
    return 0;
}

bool IsUsableName(const std::string& name) { return !name.empty() && !HoldsNul(name); }

}  // namespace

int ShellFileOperation(unsigned operation, const std::vector<std::string>& sources, const std::string& destination,
                       unsigned flags) {
    // An empty destination passes here because a delete needs none; the other operations test for
    // it themselves.
    if (sources.empty() || HoldsNul(destination)) return DE_INVALIDFILES;
    // All names are checked before the first is touched, so a bad third source leaves the first
    // two as they were.
    for (const std::string& source : sources) {
        if (!IsUsableName(source)) return DE_INVALIDFILES;
    }
    switch (operation) {
    case FO_DELETE:
        if (!(flags & FOF_NOCONFIRMATION)) return DE_OPCANCELLED;
        for (const std::string& source : sources) {
            if (const int result = Delete(source, flags); result != 0) return result;
        }
        return 0;
    case FO_RENAME: {
        if (sources.size() != 1 || destination.empty()) return DE_INVALIDFILES;
        if (!Exists(WithoutTrailingSlashes(sources[0]))) return ERROR_FILE_NOT_FOUND;
        // Replacing is off whatever the flags say, so a taken name is reported and not
        // overwritten.
        const int error = MoveTree(WithoutTrailingSlashes(sources[0]), WithoutTrailingSlashes(destination), false);
        return error == EEXIST ? ERROR_ALREADY_EXISTS : ResultOf(error);
    }
    case FO_COPY:
    case FO_MOVE:
        if (destination.empty()) return DE_INVALIDFILES;
        return CopyOrMove(operation, sources, destination, flags);
    default: return DE_INVALIDFILES;
    }
}

}  // namespace platform
