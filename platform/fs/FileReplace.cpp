#include "platform/fs/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/fs/OfdLock.h"
#include "platform/fs/WriteAll.h"

namespace platform {
namespace {

std::atomic<std::chrono::milliseconds::rep> lockWaitMilliseconds{10000};

// Whether `name` is a temporary file of ReplaceFileContent for `file`: "<file>." and the six
// letters or digits mkostemp puts in.
bool IsTemporaryName(std::string_view name, std::string_view file) {
    if (name.size() != file.size() + 7 || !name.starts_with(file) || name[file.size()] != '.') return false;
    for (const char c : name.substr(file.size() + 1)) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) return false;
    }
    return true;
}

// Removes the temporary files of `path` last changed more than a minute ago: a writer killed
// between its write and its rename left them, and no live writer (they hold the lock, as the
// caller does now) keeps one that long.
void RemoveLeftovers(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(dir.get())) {
        if (!IsTemporaryName(entry->d_name, file)) continue;
        struct stat info {};
        if (fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) && now - info.st_mtime > 60) unlinkat(dirfd(dir.get()), entry->d_name, 0);
    }
}

// `text` in a new file "<path>.XXXXXX", written whole: its descriptor, its name in `temp`; or -1
// with errno set, nothing left behind.
int WriteTemporaryFile(const std::string& path, const std::string& text, std::string& temp) {
    RemoveLeftovers(path);
    temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (WriteAll(fd, text.data(), text.size()) == text.size()) return fd;
    const int error = errno;
    close(fd);
    unlink(temp.c_str());
    errno = error;
    return -1;
}

}  // namespace

ExclusiveFileLock::ExclusiveFileLock(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    // Polled, since a waiting lock call cannot be given a time limit.
    const auto deadline = std::chrono::steady_clock::now() + FileLockWait();
    auto pause = std::chrono::milliseconds(1);
    while (!SetOfdLock(fd, F_WRLCK, 0, 0, false)) {
        if (errno != EAGAIN && errno != EACCES) {
            error_ = errno;
            close(fd);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error_ = ETIMEDOUT;
            close(fd);
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    fd_ = fd;
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (fd_ >= 0) close(fd_);
}

std::chrono::milliseconds FileLockWait() { return std::chrono::milliseconds(lockWaitMilliseconds.load()); }

void SetFileLockWaitForTesting(std::chrono::milliseconds wait) { lockWaitMilliseconds = wait.count(); }

int ReplaceFileContent(const std::string& path, const std::string& text) {
    std::string temp;
    const int fd = WriteTemporaryFile(path, text, temp);
    if (fd < 0) return errno;
    int error = fsync(fd) == 0 ? 0 : errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temp.c_str());
    return error;
}

int WriteUnsyncedOnto(const std::string& path, const std::string& target, const std::string& text) {
    std::string temp;
    const int fd = WriteTemporaryFile(path, text, temp);
    if (fd < 0) return -1;
    // Before the rename, so that no reader finds the file without it. A file system without such
    // locks only loses the hint.
    SetOfdLock(fd, F_RDLCK, 0, 0, false);
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        close(fd);
        unlink(temp.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace platform
