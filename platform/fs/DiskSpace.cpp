/*
 * Answers two questions about the file system under a path: how much the caller may still write,
 * and where it is mounted. The free-space answer can be replaced by a test source, which all
 * threads share behind one mutex.
 */
#include "platform/fs/DiskSpace.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/text/PathText.h"

namespace platform {

namespace {

struct TestSource {
    std::mutex mutex;
    FreeBytesSource source;
};

TestSource& FreeBytesTestSource() {
    static TestSource testSource;
    return testSource;
}

}  // namespace

void SetFreeBytesSourceForTesting(FreeBytesSource source) {
    std::lock_guard lock(FreeBytesTestSource().mutex);
    FreeBytesTestSource().source = std::move(source);
}

std::optional<std::uint64_t> FreeBytesForCaller(const std::string& folder) {
    FreeBytesSource source;
    {
        std::lock_guard lock(FreeBytesTestSource().mutex);
        source = FreeBytesTestSource().source;
    }
    // Called on a copy with the lock released, so a slow source blocks nobody and may itself set
    // another.
    if (source) return source(folder);
    struct statvfs info {};
    if (HoldsNul(folder) || statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    // f_bavail counts units of f_frsize bytes.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::string MountPointOf(const std::string& path) {
    if (HoldsNul(path)) return "";
    char resolved[PATH_MAX];
    struct stat info {};
    if (!realpath(path.c_str(), resolved) || stat(resolved, &info) != 0) return "";
    std::string mountPoint = resolved;
    while (mountPoint != "/") {
        const std::size_t slash = mountPoint.rfind('/');
        // The parent of "/mnt" is "/", where substr would give an empty path.
        const std::string parent = slash == 0 ? "/" : mountPoint.substr(0, slash);
        struct stat parentInfo {};
        // A parent on another device means that mountPoint is already the top folder of its file
        // system.
        if (stat(parent.c_str(), &parentInfo) != 0 || parentInfo.st_dev != info.st_dev) break;
        mountPoint = parent;
    }
    return mountPoint;
}

}  // namespace platform
