/*
 * Repeats a write or send call, moving forward by what each call took, until the whole buffer is
 * out or an error stops it. WriteAll and SendAll differ only in the call they pass in.
 */
#include "platform/fs/WriteAll.h"

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace platform {
namespace {

template <class Write>
std::size_t WriteAllWith(Write write, const void* data, std::size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t written = write(bytes + done, count - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A result of zero does not set errno, and the caller would otherwise read a stale
            // value.
            if (written == 0) errno = EIO;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return done;
}

}  // namespace

std::size_t WriteAll(int fd, const void* data, std::size_t count) {
    return WriteAllWith([fd](const char* bytes, std::size_t n) { return write(fd, bytes, n); }, data, count);
}

std::size_t SendAll(int socket, const void* data, std::size_t count) {
    return WriteAllWith([socket](const char* bytes, std::size_t n) { return send(socket, bytes, n, MSG_NOSIGNAL); },
                        data, count);
}

}  // namespace platform
