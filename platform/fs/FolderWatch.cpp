/*
 * Watches a folder tree through one inotify descriptor and boils its events down to a single flag.
 * AddTree fills `folders_`, the map from watch descriptor to path; Drain reads the queued events
 * and hands them to Handle, which sets `signalled_` and keeps the map in step as folders appear,
 * move or vanish. Signalled and Rearm both go through Drain, so after construction the map changes
 * only when the owner polls. Losing the root ends the watch for good.
 */
#include "platform/fs/FolderWatch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/debug/DebugTrace.h"
#include "platform/text/PathText.h"

namespace platform {
namespace {

// FILE_NOTIFY_CHANGE_FILE_NAME, _DIR_NAME, _SIZE and _LAST_WRITE, with the attribute changes
// that carry a new modification time; the folder's own end. Entries already unlinked report
// nothing more.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool IsRealFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string Child(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

FolderWatch::FolderWatch(const std::string& folder) : root_(WithoutTrailingSlashes(folder)) {
    if (root_.empty() || HoldsNul(root_)) return;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        DebugTrace("FolderWatch: inotify_init1: " + std::string(std::strerror(errno)));
        return;
    }
    rootWd_ = AddTree(root_, true);
    valid_ = rootWd_ >= 0;
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) close(fd_);
}

bool FolderWatch::Signalled() {
    Drain();
    return signalled_;
}

void FolderWatch::Rearm() {
    // Cleared before draining: events still queued set the flag again, whereas the other order
    // would lose them.
    signalled_ = false;
    Drain();
}

void FolderWatch::Drain() {
    if (fd_ < 0 || !valid_) return;
    // The kernel hands over whole events only, so none is split between two reads; the alignment
    // allows reading them in place.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = read(fd_, buffer, sizeof buffer);
        if (length <= 0) return;  // EAGAIN: nothing more now
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            Handle(event->wd, event->mask, event->len > 0 ? std::string(event->name) : std::string());
            // `len` counts the name with its padding, so this lands on the next event's header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (!valid_) return;
        }
    }
}

void FolderWatch::Handle(int wd, unsigned mask, const std::string& name) {
    if (mask & IN_Q_OVERFLOW) {
        // Folders made meanwhile may have gone unseen.
        signalled_ = true;
        // Adding a folder that is still watched returns its existing descriptor, so walking the
        // tree again refreshes its path and adds what was missed.
        AddTree(root_, true);
        return;
    }
    if (wd == rootWd_ && (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))) {
        signalled_ = true;
        valid_ = false;
        close(fd_);
        // Keeps the destructor from closing the descriptor a second time.
        fd_ = -1;
        folders_.clear();
        return;
    }
    const auto folder = folders_.find(wd);
    // Sent once a watch has ended, by RemoveTree or with its folder; RemoveTree has then already
    // erased the entry.
    if (mask & IN_IGNORED) {
        if (folder != folders_.end()) folders_.erase(folder);
        return;
    }
    if (folder == folders_.end()) return;                // a folder no longer watched
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) return;  // its parent reports it
    signalled_ = true;
    // Only subfolders change the map, and an event about the watched folder itself carries no
    // name.
    if (!(mask & IN_ISDIR) || name.empty()) return;
    const std::string path = Child(folder->second, name);
    // Watches stay with a folder when it is renamed, but the stored paths do not. Renaming "/r/a"
    // to "/r/b" therefore drops the watches under the old path and sets new ones under the new
    // path.
    if (mask & IN_MOVED_FROM) RemoveTree(path);
    if (mask & (IN_CREATE | IN_MOVED_TO)) AddTree(path, false);
}

int FolderWatch::AddTree(const std::string& folder, bool followLink) {
    std::vector<std::pair<std::string, bool>> pending{{folder, followLink}};
    int folderWd = -1;
    while (!pending.empty()) {
        auto [path, follow] = std::move(pending.back());
        pending.pop_back();
        // The watch is set before the folder is listed, so a subfolder made in between appears in
        // the listing, as an event or as both; meeting it twice does no harm.
        const int wd = inotify_add_watch(fd_, path.c_str(), kMask | (follow ? 0 : IN_DONT_FOLLOW));
        if (wd < 0) {
            // Out of watches (max_user_watches) or gone already: the rest is still watched.
            DebugTrace("FolderWatch: " + path + ": " + std::strerror(errno));
            continue;
        }
        if (path == folder) folderWd = wd;
        folders_[wd] = path;
        std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
        if (!dir) continue;
        while (const dirent* entry = readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = Child(path, name);
            if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && IsRealFolder(child))) {
                pending.emplace_back(child, false);
            }
        }
    }
    return folderWd;
}

void FolderWatch::RemoveTree(const std::string& folder) {
    // The slash keeps siblings apart: removing "/r/a" must leave "/r/ab" watched.
    const std::string below = folder + "/";
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (it->second == folder || it->second.starts_with(below)) {
            inotify_rm_watch(fd_, it->first);
            it = folders_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform
