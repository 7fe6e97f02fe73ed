#include "platform/ipc/NamedMutex.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/fs/OfdLock.h"
#include "platform/fs/PrivateFolder.h"

namespace platform {
namespace {

int OpenLockFile(const std::string& name, int flags) {
    const auto folder = UserRuntimeFolder();
    if (!folder) return -1;
    std::string file = name;
    for (char& c : file) {
        if (c == '/' || c == '\\') c = '_';
    }
    return open((*folder + "/" + file + ".lock").c_str(), flags | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Every handle holds a read lock on byte 0; a write lock there succeeds only for the first.
bool SetLock(int fd, short type, bool wait) { return SetOfdLock(fd, type, 0, 1, wait); }

// Whether a handle other than `fd` holds the name.
bool OthersHold(int fd) { return OthersHoldOfdLock(fd, 0, 1); }

}  // namespace

NamedMutex::~NamedMutex() { close(fd_); }

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name, bool* alreadyExisted) {
    const int fd = OpenLockFile(name, O_CREAT);
    if (fd < 0) return nullptr;
    std::unique_ptr<NamedMutex> mutex(new NamedMutex(fd));
    const bool first = SetLock(fd, F_WRLCK, false);
    // A creator that lost the race waits only for the winner's downgrade to a read lock.
    if (!SetLock(fd, F_RDLCK, !first)) return nullptr;
    if (alreadyExisted) *alreadyExisted = !first;
    return mutex;
}

std::unique_ptr<NamedMutex> NamedMutex::Open(const std::string& name) {
    const int fd = OpenLockFile(name, 0);
    if (fd < 0) return nullptr;
    std::unique_ptr<NamedMutex> mutex(new NamedMutex(fd));
    // Take the handle first, then check that someone else held it: a holder that ends in between
    // must not leave us holding a name that no longer existed.
    if (!SetLock(fd, F_RDLCK, true) || !OthersHold(fd)) return nullptr;
    return mutex;
}

bool NamedMutex::Exists(const std::string& name) {
    const int fd = OpenLockFile(name, 0);
    if (fd < 0) return false;
    const bool held = OthersHold(fd);
    close(fd);
    return held;
}

}  // namespace platform
