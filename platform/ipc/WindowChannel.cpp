#include "platform/ipc/WindowChannel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/fs/PrivateFolder.h"
#include "platform/text/LittleEndian.h"

namespace platform {
namespace {

// Reads little-endian fields from the front of a buffer, failing once a field would pass its end.
class FieldReader {
public:
    explicit FieldReader(const std::string& buffer) : buffer_(buffer) {}

    template <class T>
    bool Get(T& value) {
        if (buffer_.size() - offset_ < sizeof(T)) return false;
        value = ReadLittleEndian<T>(buffer_.data() + offset_);
        offset_ += sizeof(T);
        return true;
    }
    bool GetBytes(std::size_t count, std::string& bytes) {
        if (buffer_.size() - offset_ < count) return false;
        bytes.assign(buffer_, offset_, count);
        offset_ += count;
        return true;
    }
    std::size_t offset() const { return offset_; }

private:
    const std::string& buffer_;
    std::size_t offset_ = 0;
};

sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
    return address;
}

// Closes the descriptor and answers -1, keeping the errno of the failure.
int Fail(int fd) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

std::string EscapeNamePart(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_') {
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

std::string EncodeWindowFrame(const WindowMessage& message) {
    std::string frame;
    AppendLittleEndian(frame, static_cast<std::uint32_t>(message.type));
    switch (message.type) {
        case WindowMessage::Type::Posted:
            AppendLittleEndian(frame, static_cast<std::uint32_t>(message.name.size()));
            frame += message.name;
            AppendLittleEndian(frame, message.wParam);
            AppendLittleEndian(frame, message.lParam);
            break;
        case WindowMessage::Type::CopyData:
            AppendLittleEndian(frame, message.kind);
            AppendLittleEndian(frame, static_cast<std::uint32_t>(message.data.size()));
            frame += message.data;
            break;
        case WindowMessage::Type::Activate:
            break;
    }
    return frame;
}

std::string EncodeWindowAnswer(std::int64_t result) {
    std::string answer;
    AppendLittleEndian(answer, result);
    return answer;
}

std::int64_t DecodeWindowAnswer(const char (&bytes)[kWindowAnswerSize]) {
    return ReadLittleEndian<std::int64_t>(bytes);
}

WindowFrameReader::Result WindowFrameReader::Next(WindowMessage& message) {
    FieldReader in(buffer_);
    std::uint32_t type;
    if (!in.Get(type)) return Result::NeedMore;
    WindowMessage read;
    read.type = static_cast<WindowMessage::Type>(type);
    std::uint32_t size;
    switch (read.type) {
        case WindowMessage::Type::Posted:
            if (!in.Get(size)) return Result::NeedMore;
            if (size > kMaxWindowMessageName) return Result::Invalid;
            if (!in.GetBytes(size, read.name) || !in.Get(read.wParam) || !in.Get(read.lParam)) return Result::NeedMore;
            break;
        case WindowMessage::Type::CopyData:
            if (!in.Get(read.kind) || !in.Get(size)) return Result::NeedMore;
            if (size > kMaxWindowCopyData) return Result::Invalid;
            if (!in.GetBytes(size, read.data)) return Result::NeedMore;
            break;
        case WindowMessage::Type::Activate:
            break;
        default:
            return Result::Invalid;
    }
    buffer_.erase(0, in.offset());
    message = std::move(read);
    return Result::Message;
}

std::optional<std::string> WindowChannelPath(const std::string& className, const std::string& caption) {
    const auto folder = UserRuntimeFolder();
    if (!folder) return std::nullopt;
    std::string path = *folder + "/window-" + EscapeNamePart(className) + "-" + EscapeNamePart(caption) + ".socket";
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
    return path;
}

int ConnectWindowSocket(const std::string& path) {
    const sockaddr_un address = Address(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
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
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) return Fail(fd);
    return fd;
}

}  // namespace platform
