#pragma once

#include <map>
#include <string>

// The change notification of a folder and everything below it (FindFirstChangeNotification with
// the whole subtree) over inotify. It watches the folder and every folder below it, adding those
// that appear later as their events are read (links below the folder are not followed), for names
// created, deleted and moved, writes, and attribute changes: a new modification time set by
// `utime` reaches inotify only as one. An overflow of the kernel's event queue counts as a change.
// Nothing waits: the owner polls. One owner thread.
namespace platform {

class FolderWatch {
public:
    // Watches nothing and is never valid.
    FolderWatch() = default;
    // Watches the folder (a link to it is followed); invalid when it cannot be watched.
    explicit FolderWatch(const std::string& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when the folder could not be watched, and from the poll on that saw it removed, moved
    // away or unmounted (that poll still reports the change).
    bool Valid() const { return valid_; }
    // Whether anything changed since the start or the last Rearm (WaitForSingleObject with no
    // wait).
    bool Signalled();
    // Forgets the changes reported so far (FindNextChangeNotification). Changes that arrived
    // since the last poll, such as those made while the owner refreshed, signal again.
    void Rearm();

private:
    // Reads every pending event without waiting.
    void Drain();
    void Handle(int wd, unsigned mask, const std::string& name);
    // Watches the folder and the folders below it; the folder's watch descriptor, -1 when the
    // folder itself cannot be watched.
    int AddTree(const std::string& folder, bool followLink);
    // Stops watching the folder and the folders below it.
    void RemoveTree(const std::string& folder);

    int fd_ = -1;
    int rootWd_ = -1;
    std::string root_;
    std::map<int, std::string> folders_;  // by watch descriptor
    bool signalled_ = false;
    bool valid_ = false;
};

}  // namespace platform
