/*
 * Turns a path or a wildcard pattern into FoundFile records. Search splits the pattern: a last
 * name without wildcards is looked up directly, one with wildcards is matched against the entries
 * SearchFolder reads. Both ways end in Describe, which fills the record from statx. The visitor
 * passed in decides whether to collect or to stop, so FindFiles, ListFolder and AnyFileMatches
 * share the same folder loop.
 */
#include "platform/fs/FindFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <memory>
#include <optional>

#include "platform/fs/Wildcard.h"
#include "platform/text/Encoding.h"
#include "platform/text/PathText.h"

namespace platform {
namespace {

FILETIME ToFileTime(const statx_timestamp& t) { return FileTimeFromUnix(t.tv_sec, t.tv_nsec); }

// `path` is relative to the folder `at`; `name` is what the search reports.
std::optional<FoundFile> Describe(int at, const std::string& path, const std::string& name) {
    constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_BTIME;
    struct statx st {};
    // The first call follows links. When it fails, as for a link whose target is missing, the
    // second describes the link itself. An entry deleted since it was listed fails both and is
    // dropped.
    if (statx(at, path.c_str(), 0, kWanted, &st) != 0 &&
        statx(at, path.c_str(), AT_SYMLINK_NOFOLLOW, kWanted, &st) != 0) {
        return std::nullopt;
    }
    FoundFile found;
    found.Name = name;
    found.IsDirectory = S_ISDIR(st.stx_mode);
    // Only a link that could not be followed still shows as one here; its own size would be the
    // length of the target text.
    found.Size = S_ISLNK(st.stx_mode) ? 0 : st.stx_size;
    if (st.stx_mask & STATX_BTIME) found.CreationTime = ToFileTime(st.stx_btime);
    found.LastAccessTime = ToFileTime(st.stx_atime);
    found.LastWriteTime = ToFileTime(st.stx_mtime);
    found.Id = FileId{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
    return found;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Calls `visit` for each entry of the folder that `matches` until it answers false; false when
// the folder cannot be opened.
template <class Matches, class Visit>
bool SearchFolder(const std::string& folder, Matches matches, Visit visit) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return false;
    // Owned by `dir`, so it must not be closed here. Names resolved against it still reach this
    // folder when its path is renamed during the loop.
    const int fd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        const std::string entryName = entry->d_name;
        if (entryName == "." || entryName == ".." || !matches(entryName)) continue;
        if (auto found = Describe(fd, entryName, entryName)) {
            if (!visit(std::move(*found))) break;
        }
    }
    return true;
}

// Calls `visit` for each match until it answers false.
template <class Visit>
void Search(const std::string& pattern, Visit visit) {
    const std::string name = PathName(pattern);
    // A NUL inside the text would end it early at the system call, and a different path would be
    // searched.
    if (name.empty() || HoldsNul(pattern)) return;
    if (!HasWildcard(name)) {
        if (auto found = Describe(AT_FDCWD, pattern, name)) visit(std::move(*found));
        return;
    }
    std::string folder = PathFolder(pattern);
    // opendir fails on an empty path, so the current folder has to be named.
    if (folder.empty()) folder = ".";
    const std::wstring wideName = Utf8ToWide(name);
    SearchFolder(
        folder, [&](const std::string& entryName) { return MatchesWildcard(Utf8ToWide(entryName), wideName); }, visit);
}

}  // namespace

std::vector<FoundFile> FindFiles(const std::string& pattern) {
    std::vector<FoundFile> found;
    Search(pattern, [&](FoundFile&& file) {
        found.push_back(std::move(file));
        return true;
    });
    return found;
}

std::optional<std::vector<FoundFile>> ListFolder(const std::string& folder) {
    if (folder.empty() || HoldsNul(folder)) return std::nullopt;
    std::vector<FoundFile> found;
    const bool opened = SearchFolder(
        folder, [](const std::string&) { return true; },
        [&](FoundFile&& file) {
            found.push_back(std::move(file));
            return true;
        });
    if (!opened) return std::nullopt;
    return found;
}

std::optional<FoundFile> FindFile(const std::string& path) {
    const std::string name = PathName(path);
    if (name.empty() || HoldsNul(path)) return std::nullopt;
    return Describe(AT_FDCWD, path, name);
}

bool AnyFileMatches(const std::string& pattern) {
    bool any = false;
    Search(pattern, [&](FoundFile&&) {
        any = true;
        // One match settles the answer, so the search stops here.
        return false;
    });
    return any;
}

}  // namespace platform
