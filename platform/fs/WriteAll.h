#pragma once

#include <cstddef>

namespace platform {

// Writes all `count` bytes to the descriptor, going on after interruptions and partial writes.
// The bytes written: fewer than `count` only when an error stopped it, errno telling which (EIO
// when the system wrote nothing without naming an error).
std::size_t WriteAll(int fd, const void* data, std::size_t count);

// The same for a socket whose peer may have gone: that gives EPIPE, never SIGPIPE.
std::size_t SendAll(int socket, const void* data, std::size_t count);

}  // namespace platform
