/*
 * Runs one worker thread that turns pending files into the store file. Flush and Finish each fill
 * a slot of their own and wake Run, which empties both slots and does the disk work without the
 * mutex. Two counters, handed_ and done_, let Wait know when the files handed over before it are
 * dealt with. Slots, counters and stopping_ are guarded by mutex_.
 */
#include "platform/registry/RegistryFlusher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/debug/DebugTrace.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/OfdLock.h"
#include "platform/text/Format.h"

namespace platform::registry {
namespace {

void TraceFailure(const char* what, const std::string& path, int error) {
    DebugTrace(Format("settings file %hs: cannot %hs: %hs; the newest settings stay in %hs", path, what,
                      std::generic_category().message(error), PendingFile(path)));
}

// Closes a file handed over, its writer's lock dropped first: a descriptor of the store keeps the
// file's description open.
void LetGo(int fd) {
    SetOfdLock(fd, F_UNLCK, 0, 0, false);
    close(fd);
}

// Makes the rename itself last, since the new name is an entry of the folder. Returns 0 or the
// errno, saved before close can change it.
int FlushFolderOf(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/'));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

// Flushes the pending file open at `fd` and makes it the store file `path`, unless a newer file
// took its place as the pending file.
void MakeDurable(const std::string& path, int fd) {
    // Flushed before the lock is taken, so that writers are not held up by the disk, and before
    // the rename, so that unflushed bytes never get the store file's name.
    if (fsync(fd) != 0) return TraceFailure("flush", path, errno);
    {
        const ExclusiveFileLock lock(path + ".lock");
        if (!lock.Held()) return TraceFailure("lock", path, lock.Error());
        struct stat flushed {};
        struct stat pending {};
        if (fstat(fd, &flushed) != 0) return TraceFailure("look at", path, errno);
        // The open descriptor keeps the flushed file's inode in use, so a newer pending file has a
        // different number. The lock spans this check and the rename; otherwise a writer could
        // slip an unflushed file in between.
        if (stat(PendingFile(path).c_str(), &pending) != 0 || pending.st_dev != flushed.st_dev ||
            pending.st_ino != flushed.st_ino) {
            return;  // its writer hands the newer one over
        }
        if (rename(PendingFile(path).c_str(), path.c_str()) != 0) return TraceFailure("rename", path, errno);
    }
    if (const int error = FlushFolderOf(path)) TraceFailure("flush the folder of", path, error);
}

}  // namespace

std::string PendingFile(const std::string& storeFile) { return storeFile + ".pending"; }

RegistryFlusher::~RegistryFlusher() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        // Run looks at this only once both slots are empty, so files already handed over are still
        // put in place before the join returns.
        stopping_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

void RegistryFlusher::Hand(Handed& slot, const std::string& storeFile, int fd) {
    const std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread(&RegistryFlusher::Run, this);
    if (slot.fd >= 0) LetGo(slot.fd);
    slot = {storeFile, fd};
    // Counts a file that replaced another as well: after two files in one slot handed_ is 2, and
    // finishing the second alone settles both.
    ++handed_;
    changed_.notify_all();
}

void RegistryFlusher::Flush(const std::string& storeFile, int fd) { Hand(written_, storeFile, fd); }

void RegistryFlusher::Finish(const std::string& storeFile, int fd) { Hand(left_, storeFile, fd); }

void RegistryFlusher::Wait() {
    std::unique_lock lock(mutex_);
    const long long handed = handed_;
    changed_.wait(lock, [&] { return done_ >= handed; });
}

void RegistryFlusher::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return written_.fd >= 0 || left_.fd >= 0 || stopping_; });
        if (written_.fd < 0 && left_.fd < 0) return;
        // Both at once: done_ counts every file handed over before.
        const Handed taken[] = {std::exchange(left_, Handed{}), std::exchange(written_, Handed{})};
        // Read under the same lock as the slots: if a third file comes while two are being
        // flushed, done_ becomes 2 and a Wait for 3 goes on.
        const long long handed = handed_;
        // Flush is called with the store's lock held and needs mutex_, while MakeDurable needs the
        // store's lock; keeping mutex_ here would make the two wait for each other.
        lock.unlock();
        for (const Handed& file : taken) {
            if (file.fd < 0) continue;
            MakeDurable(file.storeFile, file.fd);
            LetGo(file.fd);
        }
        lock.lock();
        done_ = handed;
        changed_.notify_all();
    }
}

}  // namespace platform::registry
