/*
 * Turns a path into a comparable device and inode pair through stat, refusing paths that hold a
 * NUL.
 */
#include "platform/fs/FileId.h"

#include <sys/stat.h>

#include "platform/text/PathText.h"

namespace platform {

std::optional<FileId> FileIdOf(const std::string& path) {
    struct stat st {};
    if (HoldsNul(path) || stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace platform
