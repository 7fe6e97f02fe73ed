#include "platform/registry/RegistryFlusher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/debug/DebugTrace.h"
#include "platform/fs/FileReplace.h"
#include "platform/text/Format.h"

namespace platform::registry {
namespace {

void TraceFailure(const char* what, const std::string& path, int error) {
    DebugTrace(Format("settings file %hs: cannot %hs: %hs; the newest settings stay in %hs", path, what,
                      std::generic_category().message(error), PendingFile(path)));
}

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
    if (fsync(fd) != 0) return TraceFailure("flush", path, errno);
    {
        const ExclusiveFileLock lock(path + ".lock");
        if (!lock.Held()) return TraceFailure("lock", path, lock.Error());
        struct stat flushed {};
        struct stat pending {};
        if (fstat(fd, &flushed) != 0) return TraceFailure("look at", path, errno);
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
    State* state = state_.load();
    if (!state || state->process != getpid()) return;
    {
        const std::lock_guard lock(state->mutex);
        state->stopping = true;
        state->changed.notify_all();
    }
    state->thread.join();
    delete state;
}

RegistryFlusher::State* RegistryFlusher::Own() {
    State* state = state_.load();
    if (state && state->process == getpid()) return state;
    // The first file, or the first of a forked process (its parent's state is left as it is).
    state = new State;
    state->process = getpid();
    state->thread = std::thread(Run, std::ref(*state));
    state_.store(state);
    return state;
}

void RegistryFlusher::Flush(const std::string& storeFile, int fd) {
    State* state = Own();
    const std::lock_guard lock(state->mutex);
    if (state->fd >= 0) close(state->fd);
    state->storeFile = storeFile;
    state->fd = fd;
    ++state->handed;
    state->changed.notify_all();
}

void RegistryFlusher::Wait() {
    State* state = state_.load();
    if (!state || state->process != getpid()) return;
    std::unique_lock lock(state->mutex);
    const long long handed = state->handed;
    state->changed.wait(lock, [&] { return state->done >= handed; });
}

void RegistryFlusher::Run(State& state) {
    std::unique_lock lock(state.mutex);
    for (;;) {
        state.changed.wait(lock, [&] { return state.fd >= 0 || state.stopping; });
        if (state.fd < 0) return;
        const std::string path = state.storeFile;
        const int fd = std::exchange(state.fd, -1);
        const long long handed = state.handed;
        lock.unlock();
        MakeDurable(path, fd);
        close(fd);
        lock.lock();
        state.done = handed;
        state.changed.notify_all();
    }
}

}  // namespace platform::registry
