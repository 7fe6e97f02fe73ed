/*
 * Names a window's socket and makes the two kinds of Unix stream socket used on it: a blocking one
 * with time limits for the sender, and a non-blocking listening one for the window. Both ends
 * derive the path with WindowChannelPath, so they must use the same class and caption. The timeout
 * is shared by the whole process and read at each connect, so changing it leaves connected sockets
 * as they were.
 */
#include "platform/ipc/WindowChannel.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs/PrivateFolder.h"

namespace platform {
namespace {

constexpr std::chrono::milliseconds kRequestTimeout{10000};
std::chrono::milliseconds requestTimeout = kRequestTimeout;

sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and its last byte is never written, so the path stays
    // null-terminated.
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
    return address;
}

// Closes the descriptor and answers -1, keeping the errno of the failure.
int Fail(int fd) {
    // close may set errno itself, and callers choose their next step by the value of the first
    // failure.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// "-" and "%" are escaped too, so the "-" that joins class and caption stays unambiguous and
// different pairs get different names. A slash becomes "%2F" and cannot lead out of the folder.
std::string EscapeNamePart(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            byte == '_') {
            escaped += c;
        } else {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xF];
        }
    }
    return escaped;
}

}  // namespace

std::optional<std::string> WindowChannelPath(const std::string& className, const std::string& caption) {
    const auto folder = UserRuntimeFolder();
    if (!folder) return std::nullopt;
    std::string path = *folder + "/window-" + EscapeNamePart(className) + "-" + EscapeNamePart(caption) + ".socket";
    // A path of exactly the field's size is refused as well, because the terminating null needs a
    // byte.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
    return path;
}

std::chrono::milliseconds WindowRequestTimeout() { return requestTimeout; }

void SetWindowRequestTimeoutForTesting(std::chrono::milliseconds timeout) {
    requestTimeout = timeout.count() > 0 ? timeout : kRequestTimeout;
}

int ConnectWindowSocket(const std::string& path) {
    const sockaddr_un address = Address(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A local stream socket's connect waits as long as its sends may (a window that takes no
    // connection leaves its queue full).
    const auto milliseconds = requestTimeout.count();
    // 1500 ms becomes 1 s and 500000 µs. A zero timeval would mean no limit at all, which is why
    // the setter replaces 0 with the default.
    const timeval limit{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>(milliseconds % 1000 * 1000)};
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
        return Fail(fd);
    int result;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    // A connect interrupted by a signal goes on in the background.
    return result == 0 || errno == EISCONN ? fd : Fail(fd);
}

int ListenWindowSocket(const std::string& path) {
    const sockaddr_un address = Address(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0)
        return Fail(fd);
    return fd;
}

}  // namespace platform
