/*
 * Opens a path without waiting, keeps the descriptor only if it is a regular file, and reads it up
 * to a size limit. The reader leaves the checks of name and type to the opener and passes its
 * errno on.
 */
#include "platform/fs/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/text/PathText.h"

namespace platform {

int OpenRegularFileForReading(const std::string& path) {
    if (HoldsNul(path)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0) error = errno;
    else if (S_ISDIR(st.st_mode)) error = EISDIR;
    else if (!S_ISREG(st.st_mode)) error = EINVAL;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    if (error != 0) {
        // close may change errno, so the reason is stored before it and put back after it.
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::optional<std::string> ReadRegularFileContent(const std::string& path, std::size_t maxSize) {
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0) return std::nullopt;
    // An empty file gives an empty string; nullopt stands for failure alone.
    std::optional<std::string> content = std::string();
    char buffer[65536];
    // Counted as read, not as the size says: the file may grow meanwhile.
    while (content) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            // The content never exceeds the limit, so the subtraction cannot wrap. With a limit of
            // 100000, a first read of 65536 leaves 34464, and a second of 40000 fails with EFBIG.
            if (static_cast<std::size_t>(got) > maxSize - content->size()) {
                content.reset();
                errno = EFBIG;
            } else {
                content->append(buffer, static_cast<std::size_t>(got));
            }
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            content.reset();
        }
    }
    const int error = errno;
    close(fd);
    errno = error;
    return content;
}

}  // namespace platform
