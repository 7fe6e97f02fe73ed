#include "recorder/inet/CreateDirectoryRecursive.h"

#include <cerrno>

#include "platform/fs/FileTree.h"
#include "recorder/inet/TextConversion.h"

bool CreateDirectoryRecursive(const std::wstring& path) {
    const std::string target = WideToUtf8(path);
    if (platform::IsFolder(target)) return true;
    if (target.empty() || target.front() != '/') return false;

    // Doubled and trailing separators make empty pieces, which are skipped.
    std::string sofar;
    for (std::size_t start = 0; start < target.size();) {
        std::size_t end = target.find('/', start);
        if (end == std::string::npos) end = target.size();
        if (end > start) {
            sofar += '/';
            sofar.append(target, start, end - start);
            if (!platform::CreateFolder(sofar) && errno != EEXIST) return false;
        }
        start = end + 1;
    }
    // A file of that name lets the last piece "exist", but it is no folder to record into.
    return platform::IsFolder(target);
}
