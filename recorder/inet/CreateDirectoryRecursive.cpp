#include "recorder/inet/CreateDirectoryRecursive.h"

#include <cerrno>

#include "platform/fs/FileTree.h"
#include "platform/text/Split.h"

bool CreateDirectoryRecursive(const std::string& target) {
    if (platform::IsFolder(target)) return true;
    if (target.empty() || target.front() != '/') return false;

    // Doubled and trailing separators make empty pieces, which are skipped.
    std::string sofar;
    for (const std::string& piece : platform::SplitDroppingEmpty<char>(target, '/')) {
        sofar += '/' + piece;
        if (!platform::CreateFolder(sofar) && errno != EEXIST) return false;
    }
    // A file of that name lets the last piece "exist", but it is no folder to record into.
    return platform::IsFolder(target);
}
