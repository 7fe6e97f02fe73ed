/*
 * Tests for and makes single folders through stat and mkdir, with failures reported only as false.
 */
#include "platform/fs/Folder.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

bool IsFolder(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

}  // namespace platform
