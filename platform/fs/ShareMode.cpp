#include "platform/fs/ShareMode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/fs/OfdLock.h"
#include "platform/fs/PrivateFolder.h"

namespace platform {
namespace {

enum Marker : off_t { kGate = 0, kReads = 1, kWrites = 2, kForbidsReading = 3, kForbidsWriting = 4 };

// Whether the descriptor still is the file the path names: a releasing open may have removed it.
bool StillLinked(int fd, const std::string& path) {
    struct stat opened {
    }, named{};
    return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

std::string SideFilePath(const std::string& folder, const FileId& id) {
    char name[64];
    std::snprintf(name, sizeof name, "/%llx-%llx", static_cast<unsigned long long>(id.Device),
                  static_cast<unsigned long long>(id.Inode));
    return folder + name;
}

// The runtime folder's "shares", or, when that cannot be had, the temp parent's: a file must
// still open without a usable runtime folder, and every program of the user falls back alike.
std::optional<std::string> SideFileFolder() {
    if (const auto runtime = UserRuntimeFolder(); runtime && EnsurePrivateFolder(*runtime + "/shares")) {
        return *runtime + "/shares";
    }
    if (const auto temp = UserTempParent(); temp && EnsurePrivateFolder(*temp + "/shares")) return *temp + "/shares";
    return std::nullopt;
}

// Opens the side file and holds its gate.
int OpenGated(const std::string& path) {
    for (;;) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return -1;
        if (!SetOfdLock(fd, F_WRLCK, kGate, 1, true)) {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        if (StillLinked(fd, path)) return fd;
        close(fd);
    }
}

}  // namespace

ShareLock::~ShareLock() { Release(); }

ShareLock::ShareLock(ShareLock&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

ShareLock& ShareLock::operator=(ShareLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

bool ShareLock::Acquire(const FileId& id, unsigned access, unsigned share) {
    Release();
    const auto folder = SideFileFolder();
    if (!folder) {
        errno = ENOLCK;
        return false;
    }
    const std::string path = SideFilePath(*folder, id);
    const int fd = OpenGated(path);
    if (fd < 0) return false;

    const bool reads = access & kReadAccess, writes = access & kWriteAccess;
    const bool forbidsReading = !(share & kShareRead), forbidsWriting = !(share & kShareWrite);
    const bool conflict =
        (reads && OthersHoldOfdLock(fd, kForbidsReading, 1)) || (writes && OthersHoldOfdLock(fd, kForbidsWriting, 1)) ||
        (forbidsReading && OthersHoldOfdLock(fd, kReads, 1)) || (forbidsWriting && OthersHoldOfdLock(fd, kWrites, 1));
    const bool taken = !conflict && (!reads || SetOfdLock(fd, F_RDLCK, kReads, 1, false)) &&
                       (!writes || SetOfdLock(fd, F_RDLCK, kWrites, 1, false)) &&
                       (!forbidsReading || SetOfdLock(fd, F_RDLCK, kForbidsReading, 1, false)) &&
                       (!forbidsWriting || SetOfdLock(fd, F_RDLCK, kForbidsWriting, 1, false));
    if (!taken) {
        const int error = conflict ? EBUSY : errno;
        close(fd);  // drops the gate and whatever was taken; the file stays for the holders
        errno = error;
        return false;
    }
    SetOfdLock(fd, F_UNLCK, kGate, 1, false);
    fd_ = fd;
    path_ = path;
    return true;
}

void ShareLock::Release() {
    if (fd_ < 0) return;
    // Under the gate, the last holder removes the side file; an open that still gets the removed
    // file notices (StillLinked) and opens a new one.
    if (SetOfdLock(fd_, F_WRLCK, kGate, 1, true)) {
        SetOfdLock(fd_, F_UNLCK, kReads, kForbidsWriting, false);
        if (!OthersHoldOfdLock(fd_, kReads, kForbidsWriting) && StillLinked(fd_, path_)) unlink(path_.c_str());
    }
    close(fd_);
    fd_ = -1;
}

}  // namespace platform
