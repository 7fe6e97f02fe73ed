#include "platform/fs/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/PathText.h"

namespace platform {
namespace {

std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

}  // namespace

bool EnsurePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::optional<std::string> UserTempParent() {
    std::string path = UserTempParentPath();
    if (!EnsurePrivateFolder(path)) return std::nullopt;
    return path;
}

std::string UserTempParentPath() {
    return WithoutTrailingSlashes(EnvOr("TMPDIR", "/tmp")) + "/orbitClip3-" + std::to_string(geteuid());
}

std::optional<std::string> UserRuntimeFolder() {
    const std::string runtime = EnvOr("XDG_RUNTIME_DIR", "");
    if (runtime.empty()) return UserTempParent();
    std::string path = runtime + "/orbitClip3";
    if (!EnsurePrivateFolder(path)) return std::nullopt;
    return path;
}

}  // namespace platform
