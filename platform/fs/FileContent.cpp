/*
 * Reads to the end in blocks of 64 KiB instead of asking for a size first; the path overload opens
 * the file, hands its descriptor to the other overload and closes it.
 */
#include "platform/fs/FileContent.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/text/PathText.h"

namespace platform {

std::optional<std::string> ReadFileContent(const std::string& path) {
    if (HoldsNul(path)) {
        errno = EINVAL;
        return std::nullopt;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto content = ReadFileContent(fd);
    // close may change errno, so the read's error is put back after it.
    const int error = errno;
    close(fd);
    errno = error;
    return content;
}

std::optional<std::string> ReadFileContent(int fd) {
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return content;
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

}  // namespace platform
