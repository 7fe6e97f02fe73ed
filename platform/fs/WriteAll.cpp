#include "platform/fs/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

std::size_t WriteAll(int fd, const void* data, std::size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t written = write(fd, bytes + done, count - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return done;
}

}  // namespace platform
