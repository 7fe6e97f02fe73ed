#include "platform/fs/DiskSpace.h"

#include <sys/statvfs.h>

#include "platform/text/PathText.h"

namespace platform {

std::optional<std::uint64_t> FreeBytesForCaller(const std::string& folder) {
    struct statvfs info{};
    if (HoldsNul(folder) || statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace platform
