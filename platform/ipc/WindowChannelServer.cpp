/*
 * Claims a window's socket path, accepts connections from the same user and turns their bytes into
 * messages. The owner calls Accept for a WindowChannelConnection, then Read on it, which feeds a
 * WindowFrameReader and may need several calls to empty it. The server keeps the device and inode
 * of its socket file, so that its destructor can recognise it.
 */
#include "platform/ipc/WindowChannelServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/fs/WriteAll.h"

namespace platform {
namespace {

// Whether a window answers on the socket; a socket without a listener is one left behind.
bool Answers(const std::string& path) {
    const int probe = ConnectWindowSocket(path);
    // Only a refused connection or a vanished file means that nobody listens. Other failures, such
    // as a timeout on a full queue, count as an answer, so a busy window keeps its socket.
    if (probe < 0) return errno != ECONNREFUSED && errno != ENOENT;
    close(probe);
    return true;
}

// The kernel supplies the peer's user id, not the peer's messages; when it cannot be read, the
// connection is refused.
bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

}  // namespace

std::unique_ptr<WindowChannelServer> WindowChannelServer::Listen(const std::string& className,
                                                                 const std::string& caption) {
    const auto path = WindowChannelPath(className, caption);
    if (!path) return nullptr;
    int fd = ListenWindowSocket(*path);
    if (fd < 0 && errno == EADDRINUSE) {
        struct stat old {};
        // lstat does not follow links, so a symbolic link or an ordinary file at the path is left
        // alone and Listen fails.
        if (lstat(path->c_str(), &old) == 0 && S_ISSOCK(old.st_mode) && !Answers(*path)) {
            unlink(path->c_str());
            fd = ListenWindowSocket(*path);
        }
    }
    if (fd < 0) return nullptr;
    struct stat mine {};
    if (lstat(path->c_str(), &mine) != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<WindowChannelServer>(new WindowChannelServer(fd, *path, mine.st_dev, mine.st_ino));
}

WindowChannelServer::~WindowChannelServer() {
    struct stat now {};
    // Another server may have put its own socket at this path since; a different inode leaves that
    // one in place.
    if (lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) unlink(path_.c_str());
    close(fd_);
}

std::unique_ptr<WindowChannelConnection> WindowChannelServer::Accept() {
    for (;;) {
        const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // An interrupted call or a peer that gave up while queued says nothing about the
            // connections behind it, so the next is tried.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return nullptr;
        }
        if (SameUser(fd)) return std::unique_ptr<WindowChannelConnection>(new WindowChannelConnection(fd));
        close(fd);
    }
}

WindowChannelConnection::~WindowChannelConnection() { close(fd_); }

WindowChannelConnection::ReadResult WindowChannelConnection::Read(WindowMessage& message) {
    while (!closed_) {
        // Frames already buffered are handed out before more is received. On Invalid, "continue"
        // tests closed_ again and leaves the loop; on NeedMore, "break" leaves only the switch and
        // goes on to recv.
        switch (reader_.Next(message)) {
        case WindowFrameReader::Result::Message: return ReadResult::Message;
        case WindowFrameReader::Result::Invalid: closed_ = true; continue;
        case WindowFrameReader::Result::NeedMore: break;
        }
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            reader_.Append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return ReadResult::Pending;
        } else {
            closed_ = true;
        }
    }
    // Later calls come straight here and give Closed again. The shutdown lets a waiting peer see
    // the end at once, although the descriptor stays open until the destructor.
    shutdown(fd_, SHUT_RDWR);
    return ReadResult::Closed;
}

bool WindowChannelConnection::Reply(std::int64_t result) {
    const std::string answer = EncodeWindowAnswer(result);
    return SendAll(fd_, answer.data(), answer.size()) == answer.size();
}

}  // namespace platform
