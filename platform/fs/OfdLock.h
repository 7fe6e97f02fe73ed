#pragma once

#include <sys/types.h>

// Open-file-description locks on byte ranges of a file, the one lock primitive of the named
// mutexes, the share modes and the locked file updates. They belong to the open file description,
// so two opens in one process exclude each other as two processes do, and the kernel drops them
// with the description, also when the process dies. `type` is F_RDLCK, F_WRLCK or F_UNLCK; a
// length of 0 reaches to the end of the file, however far it grows.
namespace platform {

// Takes or drops the lock on [start, start + length); with `wait` a conflicting lock is waited
// for. false with errno set when it cannot be had.
bool SetOfdLock(int fd, short type, off_t start, off_t length, bool wait);

// Whether another open file description holds a lock in [start, start + length), without taking
// one.
bool OthersHoldOfdLock(int fd, off_t start, off_t length);

}  // namespace platform
