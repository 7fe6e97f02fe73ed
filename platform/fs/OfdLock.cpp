/*
 * Wraps the open-file-description lock commands of fcntl: one function takes or drops a byte
 * range, the other only probes it.
 */
#include "platform/fs/OfdLock.h"

#include <fcntl.h>
#include <cerrno>

namespace platform {
namespace {

flock Range(short type, off_t start, off_t length) {
    // Zeroed because the kernel answers EINVAL to these commands unless l_pid is 0.
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return lock;
}

}  // namespace

bool SetOfdLock(int fd, short type, off_t start, off_t length, bool wait) {
    flock lock = Range(type, start, length);
    while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool OthersHoldOfdLock(int fd, off_t start, off_t length) {
    // A write lock conflicts with read and write locks alike, so the probe finds both.
    flock lock = Range(F_WRLCK, start, length);
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace platform
