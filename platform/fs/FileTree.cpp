/*
 * Makes, copies, moves and removes trees through recursive walks that pass errno values up and
 * stop at the first failure. A copy goes through TreeCopier, which picks a way for each entry by
 * its type and remembers the folders it entered. A move tries a rename first; where that crosses
 * file systems or a folder must be merged, it runs the same copier in its link-keeping mode and
 * then deletes the source. Replaced files, links and FIFOs are made beside the target and renamed
 * over it.
 */
#include "platform/fs/FileTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/fs/FileId.h"
#include "platform/fs/WriteAll.h"
#include "platform/text/PathText.h"

namespace platform {
namespace {

std::atomic<bool> forceCrossDevice{false};

// Removes one entry by its name within the open folder `folder`, calling itself for the children.
// Names are resolved from descriptors, so renaming a parent folder during the walk does not lead
// it elsewhere. Each level keeps its directory stream open until its children are gone.
int DeleteAt(int folder, const char* name) {
    if (unlinkat(folder, name, 0) == 0) return 0;
    // unlink refuses a folder with EISDIR on Linux and EPERM under POSIX; other errors are final.
    if (errno != EISDIR && errno != EPERM) return errno;
    // O_NOFOLLOW keeps the walk out of a link put in the folder's place since the unlink.
    const int fd = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int error = errno;
        // Only a failed fdopendir leaves the descriptor to be closed here; otherwise closedir
        // closes it.
        close(fd);
        return error;
    }
    int result = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string child = entry->d_name;
        if (child == "." || child == "..") continue;
        result = DeleteAt(dirfd(dir), child.c_str());
        if (result != 0) break;
    }
    closedir(dir);
    if (result == 0 && unlinkat(folder, name, AT_REMOVEDIR) != 0) result = errno;
    return result;
}

int CopyData(int in, int out) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (WriteAll(out, buffer.data(), static_cast<std::size_t>(n)) != static_cast<std::size_t>(n)) return errno;
    }
}

// A replacing copy goes to a hidden name beside the target first, so a failure keeps the old file.
int CopyFile(const std::string& source, const std::string& target, bool replace) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
    const int in = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return EINVAL;
    }
    std::string written = target;
    int out;
    if (replace) {
        // The temporary file lies in the target's folder so that the rename stays within one file
        // system.
        written = PathFolder(target) + "." + PathName(target) + ".XXXXXX";
        out = mkostemp(written.data(), O_CLOEXEC);
    } else {
        // O_EXCL makes an existing target fail with EEXIST, and the return below comes before any
        // unlink, so that file is left alone.
        out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (out < 0) {
        const int error = errno;
        close(in);
        return error;
    }
    int result = CopyData(in, out);
    // The times are set after the data, since writing would change them again. The mask drops the
    // type bits: 0100644 becomes 0644.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (result == 0 && (fchmod(out, st.st_mode & 07777) != 0 || futimens(out, times) != 0)) result = errno;
    // close can report a late write error, so it comes before the rename that gives up the old
    // file.
    if (close(out) != 0 && result == 0) result = errno;
    close(in);
    if (result == 0 && replace && rename(written.c_str(), target.c_str()) != 0) result = errno;
    if (result != 0) unlink(written.c_str());
    return result;
}

// Makes a link or a FIFO at `target` through `make`. Replacing, it is made under a hidden name
// beside the target first and renamed over it, so a failure keeps the old entry.
template <class Make>
int MakeEntry(const std::string& target, bool replace, Make make) {
    if (!replace) return make(target);
    // `make` fails with EEXIST on a taken name, so the number at the end goes from 0 to 1 and on
    // until a name is free.
    for (unsigned n = 0;; ++n) {
        const std::string temp =
            PathFolder(target) + "." + PathName(target) + "." + std::to_string(getpid()) + "." + std::to_string(n);
        const int error = make(temp);
        if (error == EEXIST) continue;
        if (error != 0) return error;
        if (rename(temp.c_str(), target.c_str()) == 0) return 0;
        const int renameError = errno;
        unlink(temp.c_str());
        return renameError;
    }
}

// The entry's times (and, for what has them, its permission bits) given to its copy.
int KeepAttributes(const std::string& copy, const struct stat& st) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // chmod would follow a link and change its target, so links get only their times.
    if (!S_ISLNK(st.st_mode) && chmod(copy.c_str(), st.st_mode & 07777) != 0) return errno;
    return utimensat(AT_FDCWD, copy.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int CopyLink(const std::string& source, const std::string& target, const struct stat& st, bool replace) {
    // One byte more than the link's length shows a change: for a length of 5 the buffer holds 6,
    // and a result of 6 means the text may have been cut.
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t length = readlink(source.c_str(), text.data(), text.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) >= text.size()) return ENAMETOOLONG;  // it grew meanwhile
    text.resize(static_cast<std::size_t>(length));
    return MakeEntry(target, replace, [&](const std::string& name) {
        if (symlink(text.c_str(), name.c_str()) != 0) return errno;
        const int error = KeepAttributes(name, st);
        // MakeEntry does not clean up after a failing `make`, so the new entry is removed here.
        if (error != 0) unlink(name.c_str());
        return error;
    });
}

int CopyFifo(const std::string& target, const struct stat& st, bool replace) {
    return MakeEntry(target, replace, [&](const std::string& name) {
        if (mkfifo(name.c_str(), 0600) != 0) return errno;
        const int error = KeepAttributes(name, st);
        if (error != 0) unlink(name.c_str());
        return error;
    });
}

// Copies follow links and pass over what is neither file nor folder; a move keeps links as links
// and FIFOs as FIFOs, and fails on what it cannot carry over (sockets, devices).
class TreeCopier {
public:
    TreeCopier(bool replace, bool asMove) : replace_(replace), asMove_(asMove) {}

    int Copy(const std::string& source, const std::string& target) {
        struct stat st {};
        if (Stat(source, st) != 0) return errno;
        if (!S_ISDIR(st.st_mode)) return CopyEntry(source, target, st);
        // The top folder is remembered too, so a link back to it is not entered.
        visited_.insert(FileId{st.st_dev, st.st_ino});
        return CopyFolder(source, target, st.st_mode);
    }

private:
    int Stat(const std::string& path, struct stat& st) const {
        return asMove_ ? lstat(path.c_str(), &st) : stat(path.c_str(), &st);
    }

    // What is not a folder.
    int CopyEntry(const std::string& source, const std::string& target, const struct stat& st) {
        if (S_ISREG(st.st_mode)) return CopyFile(source, target, replace_);
        // Reached in a copy only for the top source, as CopyEntries passes over such entries
        // inside a tree.
        if (!asMove_) return EINVAL;
        if (S_ISLNK(st.st_mode)) return CopyLink(source, target, st, replace_);
        if (S_ISFIFO(st.st_mode)) return CopyFifo(target, st, replace_);
        return ENOTSUP;
    }

    int CopyFolder(const std::string& source, const std::string& target, mode_t mode) {
        // The folder stays at 0700 while it is filled, since a source mode such as 0555 would keep
        // its entries from being made. A folder that was already there keeps its own mode and is
        // not deleted on failure.
        const bool created = mkdir(target.c_str(), 0700) == 0;
        if (!created && !(errno == EEXIST && replace_ && IsFolder(target))) return errno;
        int result = CopyEntries(source, target);
        if (result == 0 && created && chmod(target.c_str(), mode & 07777) != 0) result = errno;
        if (result != 0 && created) DeleteTree(target);
        return result;
    }

    int CopyEntries(const std::string& source, const std::string& target) {
        DIR* dir = opendir(source.c_str());
        if (!dir) return errno;
        int result = 0;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string from = source + "/" + name, to = target + "/" + name;
            struct stat st {};
            if (Stat(from, st) != 0) {
                if (asMove_) result = errno;
                else continue;  // a link that leads nowhere
            } else if (S_ISDIR(st.st_mode)) {
                // A folder already in the set is skipped without an error.
                if (visited_.insert(FileId{st.st_dev, st.st_ino}).second) result = CopyFolder(from, to, st.st_mode);
            } else if (S_ISREG(st.st_mode) || asMove_) {
                result = CopyEntry(from, to, st);
            }
            if (result != 0) break;
        }
        closedir(dir);
        return result;
    }

    bool replace_;
    bool asMove_;
    std::set<FileId> visited_;
};

// lstat compares the names themselves, so a link and what it points to count as different.
bool SameEntry(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A rename that never replaces. A target that is the source itself under another spelling (a
// case-only rename on a FAT card) is renamed all the same.
int RenameWithoutReplacing(const std::string& source, const std::string& target) {
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    // EINVAL also comes from moving a folder into itself; with a free target name, the plain
    // rename below then reports it again.
    if (error == EINVAL) {  // a file system without the flag
        struct stat st {};
        error = lstat(target.c_str(), &st) == 0 ? EEXIST : 0;
    }
    if (error == EEXIST && SameEntry(source, target)) error = 0;
    if (error != 0) return error;
    return rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !HoldsNul(path) && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !HoldsNul(path) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CreateFolder(const std::string& path) {
    if (HoldsNul(path)) {
        errno = EINVAL;
        return false;
    }
    return mkdir(path.c_str(), 0777) == 0;
}

// Works from the end of the path upwards: for "a/b/c" with only "a" present, the call for "c"
// first makes "b" and then itself.
bool MakeFolders(const std::string& path, unsigned mode) {
    if (path.empty() || HoldsNul(path)) return false;
    if (IsFolder(path)) return true;
    const std::string trimmed = WithoutTrailingSlashes(path);
    const std::string parent = PathFolder(trimmed);
    if (!parent.empty() && !MakeFolders(parent, mode)) return false;
    return mkdir(trimmed.c_str(), mode) == 0 || (errno == EEXIST && IsFolder(trimmed));
}

int DeleteTree(const std::string& path) {
    const std::string trimmed = WithoutTrailingSlashes(path);  // "link/" would name the link's target
    if (trimmed.empty() || trimmed == "/" || HoldsNul(trimmed)) return EINVAL;
    return DeleteAt(AT_FDCWD, trimmed.c_str());
}

int CopyTree(const std::string& source, const std::string& target, bool replace) {
    if (HoldsNul(source) || HoldsNul(target)) return EINVAL;
    return TreeCopier(replace, false).Copy(source, target);
}

int MoveTree(const std::string& source, const std::string& target, bool replace) {
    if (HoldsNul(source) || HoldsNul(target)) return EINVAL;
    if (!forceCrossDevice) {
        int result = replace ? (rename(source.c_str(), target.c_str()) == 0 ? 0 : errno)
                             : RenameWithoutReplacing(source, target);
        // Merging a folder into an existing one goes the copying way, like a move to another disk.
        const bool merge = replace && (result == ENOTEMPTY || result == EEXIST) && IsFolder(source) && IsFolder(target);
        // With any other result, success included, the rename has settled the move.
        if (result != EXDEV && !merge) return result;
    }
    // The source is deleted only after the whole copy succeeded. If that deletion fails, its error
    // is returned and the copy stays.
    if (const int result = TreeCopier(replace, true).Copy(source, target); result != 0) return result;
    return DeleteTree(source);
}

void ForceCrossDeviceMovesForTesting(bool on) { forceCrossDevice = on; }

}  // namespace platform
