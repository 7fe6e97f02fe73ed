/*
 * Sends framed messages to another program's window over one connected socket, which the object
 * owns from Find until its destructor closes it. The sending methods each fill a WindowMessage,
 * encode it and pass the bytes to Send; SendCopyData alone then reads an answer. Answers are
 * matched to requests only by order, so copy-data calls on one object must not overlap.
 */
#include "platform/ipc/WindowChannelClient.h"

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include "platform/fs/WriteAll.h"
#include "platform/ipc/WindowChannel.h"

namespace platform {

std::unique_ptr<WindowChannelClient> WindowChannelClient::Find(const std::string& className,
                                                               const std::string& caption) {
    const auto path = WindowChannelPath(className, caption);
    if (!path) return nullptr;
    const int fd = ConnectWindowSocket(*path);
    if (fd < 0) return nullptr;
    return std::unique_ptr<WindowChannelClient>(new WindowChannelClient(fd));
}

WindowChannelClient::~WindowChannelClient() { close(fd_); }

bool WindowChannelClient::PostMessage(const std::string& name, std::int64_t wParam, std::int64_t lParam) {
    WindowMessage message;
    message.type = WindowMessage::Type::Posted;
    message.name = name;
    message.wParam = wParam;
    message.lParam = lParam;
    return Send(EncodeWindowFrame(message));
}

std::optional<std::int64_t> WindowChannelClient::SendCopyData(std::uint64_t kind, const std::string& data) {
    WindowMessage message;
    message.type = WindowMessage::Type::CopyData;
    message.kind = kind;
    message.data = data;
    if (!Send(EncodeWindowFrame(message))) return std::nullopt;
    char answer[kWindowAnswerSize];
    std::size_t received = 0;
    // A stream may deliver the answer in pieces, so reading goes on until the buffer is full. recv
    // gives 0 when the window closed the connection and fails with EAGAIN when the time limit
    // passes; both end in nullopt.
    while (received < sizeof answer) {
        const ssize_t n = recv(fd_, answer + received, sizeof answer - received, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        received += static_cast<std::size_t>(n);
    }
    return DecodeWindowAnswer(answer);
}

bool WindowChannelClient::Activate() {
    WindowMessage message;
    message.type = WindowMessage::Type::Activate;
    return Send(EncodeWindowFrame(message));
}

// A frame that went out only in part counts as a failure.
bool WindowChannelClient::Send(const std::string& frame) {
    return SendAll(fd_, frame.data(), frame.size()) == frame.size();
}

}  // namespace platform
