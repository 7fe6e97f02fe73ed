/*
 * Trashes an entry by renaming it into a trash folder on its own device, beside a small info file
 * that records its old path and the time. MoveToTrash resolves the entry's folder, TrashFor picks
 * and prepares the trash, and ClaimName reserves a name by creating the info file. The entry is
 * renamed only after the info file is written and closed, so a failure before that leaves it in
 * place. A failure after the claim removes the info file again.
 */
#include "platform/fs/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/fs/FileTree.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/NumberedName.h"
#include "platform/fs/WriteAll.h"
#include "platform/text/Format.h"
#include "platform/text/PathText.h"
#include "platform/time/Clock.h"

namespace platform {
namespace {

struct TrashFolder {
    std::string path;
    std::string topdir;  // empty for the home trash, whose entries record absolute paths
};

// lstat does not follow links, so a link standing where the folder should be is refused, as is a
// folder of another user.
bool IsOwnRealFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// The folder with its "files" and "info" parts, made when missing.
bool PrepareTrash(const std::string& path) {
    // The parent comes first, since mkdir makes one level only. A folder that already exists
    // passes mkdir but must still pass the ownership test.
    for (const std::string& folder : {path, path + "/files", path + "/info"}) {
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (!IsOwnRealFolder(folder)) return false;
    }
    return true;
}

std::optional<dev_t> DeviceOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_dev;
}

// The mount point holding the real folder `folder`: the last ancestor on its device.
std::string MountPointOf(std::string folder, dev_t device) {
    while (folder != "/") {
        std::string parent = PathFolder(folder);
        if (parent.size() > 1) parent.pop_back();
        // A parent that cannot be examined yields nullopt, which equals no device, so the walk
        // ends there as it does at a mount boundary. With a card mounted at "/media/card", the
        // folder "/media/card/a" gives "/media/card".
        if (DeviceOf(parent) != device) break;
        folder = parent;
    }
    return folder;
}

std::optional<TrashFolder> TrashFor(const std::string& realFolder, dev_t device) {
    const std::string dataHome = DataHomeFolder();
    if (!dataHome.empty() && MakeFolders(dataHome) && DeviceOf(dataHome) == device) {
        // Once the home trash is on the right device there is no second choice: if it cannot be
        // prepared, the mount's own folders are not tried.
        if (!PrepareTrash(dataHome + "/Trash")) return std::nullopt;
        return TrashFolder{dataHome + "/Trash", ""};
    }
    const std::string topdir = MountPointOf(realFolder, device);
    const std::string uid = std::to_string(geteuid());
    // Empty for the root, so that the joined path becomes "/.Trash-1000" and not "//.Trash-1000".
    const std::string base = topdir == "/" ? "" : topdir;
    struct stat shared {};
    const bool adminTrash =
        lstat((base + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX);
    // The shared folder is tried first, and an empty string marks it as not usable. The device is
    // compared after preparing, because the candidate may itself lie on another mount, where the
    // rename would fail.
    for (const std::string& candidate :
         {adminTrash ? base + "/.Trash/" + uid : std::string(), base + "/.Trash-" + uid}) {
        if (!candidate.empty() && PrepareTrash(candidate) && DeviceOf(candidate) == device) {
            return TrashFolder{candidate, topdir};
        }
    }
    return std::nullopt;
}

// Percent-encodes all but unreserved characters and "/", as the trash info wants its path.
std::string EscapePath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken as unsigned so that both halves index the table within 0 to 15. A space
    // (0x20) becomes "%20", and the two UTF-8 bytes C3 A9 become "%C3%A9".
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           std::string_view("-_.~/").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string TrashInfo(const std::string& recordedPath) {
    const SystemTime now = GetClock().LocalNow();
    return Format("[Trash Info]\nPath=%s\nDeletionDate=%04d-%02d-%02dT%02d:%02d:%02d\n", EscapePath(recordedPath),
                  now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second);
}

// Claims a free name in the trash by creating its info file; the name is free in "files" too.
// The open info file, or -1 with errno.
int ClaimName(const TrashFolder& trash, const std::string& name, std::string& claimed) {
    int fd = -1, error = EIO;
    // False ends the search in two cases: the info file was created and fd holds it, or creation
    // failed for a reason other than a taken name. In the second case fd stays -1 and the error is
    // kept aside, as later calls may change errno.
    const auto taken = [&](const std::string& candidate) {
        struct stat st {};
        if (lstat((trash.path + "/files/" + candidate).c_str(), &st) == 0) return true;
        // O_EXCL makes creation and claim one step, so two programs trashing the same name at once
        // cannot both get it.
        fd = open((trash.path + "/info/" + candidate + ".trashinfo").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  0600);
        if (fd < 0 && errno == EEXIST) return true;
        error = errno;
        return false;
    };
    claimed = taken(name) ? FirstFreeNumberedName(std::string(), PathBaseName(name), PathExtension(name), taken) : name;
    if (fd < 0) errno = error;
    return fd;
}

}  // namespace

int MoveToTrash(const std::string& path) {
    // With a slash at the end, lstat would follow a link to its target instead of looking at the
    // link.
    const std::string entry = WithoutTrailingSlashes(path);
    struct stat st {};
    if (lstat(entry.c_str(), &st) != 0) return errno;
    const std::string name = PathName(entry);
    if (name.empty() || name == "." || name == "..") return EINVAL;

    std::string folder = PathFolder(entry);
    char real[PATH_MAX];
    // Only the folder is resolved, not the entry, so a link is trashed as itself. An empty folder
    // part means the current directory.
    if (!realpath(folder.empty() ? "." : folder.c_str(), real)) return errno;
    const std::string realFolder = real;
    const std::string absolute = (realFolder == "/" ? "" : realFolder) + "/" + name;

    const auto trash = TrashFor(realFolder, st.st_dev);
    if (!trash) return EXDEV;
    std::string recorded = absolute;
    // The path is recorded relative to the mount: with topdir "/media/card" (11 characters),
    // "/media/card/a/b" is cut at 12 and gives "a/b".
    if (!trash->topdir.empty() && trash->topdir != "/") recorded = absolute.substr(trash->topdir.size() + 1);

    std::string claimed;
    const int infoFd = ClaimName(*trash, name, claimed);
    if (infoFd < 0) return errno;
    const std::string infoPath = trash->path + "/info/" + claimed + ".trashinfo";
    const std::string info = TrashInfo(recorded);
    int result = WriteAll(infoFd, info.data(), info.size()) == info.size() ? 0 : errno;
    // Closing can report a write error that came late, so it counts too, but it does not replace
    // an earlier error.
    if (close(infoFd) != 0 && result == 0) result = errno;
    if (result == 0 && rename(entry.c_str(), (trash->path + "/files/" + claimed).c_str()) != 0) result = errno;
    // The entry has not moved, so its info file must not stay behind. The error is already in
    // result, out of reach of what unlink does to errno.
    if (result != 0) unlink(infoPath.c_str());
    return result;
}

}  // namespace platform
