/*
 * Finds or makes folders of mode 0700 that belong to the effective user, and judges what lies at
 * the name after mkdir instead of relying on mkdir's answer. The search for the temp parent walks
 * numbered names until one passes. The runtime folder has a single name and turns to that search
 * only when XDG_RUNTIME_DIR is unset or empty.
 */
#include "platform/fs/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/debug/DebugTrace.h"
#include "platform/text/Format.h"
#include "platform/text/PathText.h"

namespace platform {
namespace {

// A variable set to an empty string counts as unset, so an empty TMPDIR still leads to /tmp.
std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Expects the result of lstat: with stat, a link to a private folder would pass. Mode 0750 fails,
// as 0750 & 077 leaves 050.
bool IsPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Why a name is no private folder of the user.
std::string Refusal(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "is a link";
    if (!S_ISDIR(st.st_mode)) return "is no folder";
    if (st.st_uid != geteuid()) return Format("belongs to user %u", static_cast<unsigned>(st.st_uid));
    return Format("is open to others (mode %03o)", static_cast<unsigned>(st.st_mode & 0777));
}

// Traced once for each detour, not at every open that asks for the folder.
void TraceDetour(const std::string& held, const std::string& why, const std::string& used) {
    static std::mutex mutex;
    static std::string traced;
    std::lock_guard lock(mutex);
    if (traced == used) return;
    traced = used;
    DebugTrace(Format("temp parent %hs %hs; using %hs instead", held, why, used));
}

std::optional<std::string> FindUserTempParent(bool create) {
    const std::string first =
        WithoutTrailingSlashes(EnvOr("TMPDIR", "/tmp")) + "/orbitClip3-" + std::to_string(geteuid());
    std::string firstRefusal;
    for (unsigned long n = 0;; ++n) {
        const std::string path = n == 0 ? first : first + "." + std::to_string(n);
        // EEXIST is no failure here, since the check below decides whether the present entry can
        // be used.
        if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
        struct stat st {};
        // Without `create`, the first missing name ends the walk, because a creating walk would
        // have made its folder there and gone no further.
        if (lstat(path.c_str(), &st) != 0) return std::nullopt;
        if (IsPrivateFolder(st)) {
            if (n > 0) TraceDetour(first, firstRefusal, path);
            return path;
        }
        if (n == 0) firstRefusal = Refusal(st);
    }
}

}  // namespace

bool EnsurePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && IsPrivateFolder(st);
}

std::optional<std::string> UserTempParent() { return FindUserTempParent(true); }

std::optional<std::string> ExistingUserTempParent() { return FindUserTempParent(false); }

std::optional<std::string> UserRuntimeFolder() {
    const std::string runtime = EnvOr("XDG_RUNTIME_DIR", "");
    if (runtime.empty()) return UserTempParent();
    std::string path = runtime + "/orbitClip3";
    // A runtime folder that is set but unusable gives nullopt, not the temp parent; falling back
    // is left to the caller.
    if (!EnsurePrivateFolder(path)) return std::nullopt;
    return path;
}

}  // namespace platform
