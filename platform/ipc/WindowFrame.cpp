/*
 * Turns window messages into byte frames and back. Encoding appends the type and then that type's
 * fields; decoding parses from the front of the bytes gathered so far. A frame leaves the buffer
 * only once it is whole, so an incomplete one is parsed again from its start after more bytes
 * come. One arrival may hold several frames, so a caller has to repeat Next until it stops
 * returning Message.
 */
#include "platform/ipc/WindowFrame.h"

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
        // offset_ never passes the size, so the subtraction cannot wrap, as offset_ + count could.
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
    case WindowMessage::Type::Activate: break;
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
        // Checked before the name has arrived, so an oversized length is refused at once instead
        // of being waited for. Exactly 256 still passes.
        if (size > kMaxWindowMessageName) return Result::Invalid;
        if (!in.GetBytes(size, read.name) || !in.Get(read.wParam) || !in.Get(read.lParam)) return Result::NeedMore;
        break;
    case WindowMessage::Type::CopyData:
        if (!in.Get(read.kind) || !in.Get(size)) return Result::NeedMore;
        if (size > kMaxWindowCopyData) return Result::Invalid;
        if (!in.GetBytes(size, read.data)) return Result::NeedMore;
        break;
    case WindowMessage::Type::Activate: break;
    // The cast above lets any 32-bit number through; unlisted ones end here. Nothing is erased, so
    // the next call meets the same bytes and returns Invalid again.
    default: return Result::Invalid;
    }
    // Earlier returns leave the buffer and the caller's message as they were. Copy-data with 5
    // bytes takes 4 + 8 + 4 + 5 = 21 bytes; what follows them stays as the next frame's start.
    buffer_.erase(0, in.offset());
    message = std::move(read);
    return Result::Message;
}

}  // namespace platform
