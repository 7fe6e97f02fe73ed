#pragma once

#include <sys/types.h>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ipc/WindowChannel.h"

// The receiving end of a window's channel (WindowChannel.h), without an event loop of its own:
// the owner waits for its descriptors to become readable (poll, or a GUI toolkit's socket
// notifier) and then calls Accept or Read. Nothing here blocks.
namespace platform {

class WindowChannelConnection;

class WindowChannelServer {
public:
    // Serves the window of that class and caption. A socket left behind by a window that has gone
    // is replaced; nullptr when another window answers under the same name or no socket can be
    // made.
    static std::unique_ptr<WindowChannelServer> Listen(const std::string& className, const std::string& caption);
    // Removes the socket, when it is still this server's.
    ~WindowChannelServer();
    WindowChannelServer(const WindowChannelServer&) = delete;
    WindowChannelServer& operator=(const WindowChannelServer&) = delete;

    // Readable while a connection waits to be accepted.
    int Descriptor() const { return fd_; }
    // The next waiting connection of this user; nullptr when none waits or none can be taken,
    // errno telling which (EAGAIN: none waits; EMFILE: no descriptor is left). Connections of other
    // users are closed unanswered.
    std::unique_ptr<WindowChannelConnection> Accept();

private:
    WindowChannelServer(int fd, std::string path, dev_t device, ino_t inode)
        : fd_(fd), path_(std::move(path)), device_(device), inode_(inode) {}

    const int fd_;
    const std::string path_;
    const dev_t device_;
    const ino_t inode_;
};

class WindowChannelConnection {
public:
    enum class ReadResult { Message, Pending, Closed };

    ~WindowChannelConnection();
    WindowChannelConnection(const WindowChannelConnection&) = delete;
    WindowChannelConnection& operator=(const WindowChannelConnection&) = delete;

    // Readable when the peer sent something or went away.
    int Descriptor() const { return fd_; }
    // Takes in what has arrived and hands out the next whole message. Several may come in one
    // read, so call again until Pending. Closed: the peer went away or broke the protocol; the
    // connection is finished. A copy-data message is answered with Reply before the peer sends
    // its next frame.
    ReadResult Read(WindowMessage& message);
    // Answers a copy-data message; false when the peer has gone.
    bool Reply(std::int64_t result);
    // Whether part of a frame has arrived and the rest has not.
    bool MidFrame() const { return reader_.HoldsPart(); }

private:
    friend class WindowChannelServer;
    explicit WindowChannelConnection(int fd) : fd_(fd) {}

    const int fd_;
    WindowFrameReader reader_;
    bool closed_ = false;
};

}  // namespace platform
