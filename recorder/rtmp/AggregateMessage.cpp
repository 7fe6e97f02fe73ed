/*
 * Splits an aggregate payload into its FLV tags and passes them to a callback without copying
 * their data. The first tag's time is read ahead to find one offset, then the walk starts over at
 * byte 0 and adds that offset to each tag's time. Data points into the caller's payload, so a tag
 * is usable only as long as those bytes are.
 */
#include "recorder/rtmp/AggregateMessage.h"

#include <algorithm>

#include "recorder/buffer/ByteBuffer.h"

namespace rtmp {
namespace {

constexpr std::size_t kBackPointerSize = 4;
constexpr std::uint8_t kAudio = 8;
constexpr std::uint8_t kVideo = 9;

// Big-endian fields read in place, bounds-checked as the byte buffer checks them.
class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Position = 0;

    std::uint32_t Read(int width) {
        // Position is public and may lie past the end; the first test keeps the subtraction from
        // wrapping.
        if (Position > bytes_.size() || static_cast<std::size_t>(width) > bytes_.size() - Position) {
            throw EBufferError("Buffer overrun.");
        }
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i) value = value << 8 | bytes_[Position++];
        return value;
    }

    std::uint32_t ReadTagTimestamp() {
        // The low 24 bits come first and the top 8 follow: bytes 00 00 10 01 give 0x01000010. They
        // are read in two statements because the operands of | have no fixed evaluation order.
        const std::uint32_t low = Read(3);
        return low | Read(1) << 24;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace

bool IsTooSmallMedia(std::uint8_t type, std::size_t length) {
    return (type == kAudio && length <= 1) || (type == kVideo && length <= 5);
}

void ForEachAggregateTag(std::span<const std::uint8_t> payload, std::uint32_t messageTimestamp,
                         const std::function<void(const AggregateTag&)>& write) {
    FieldReader reader(payload);
    reader.Position = 4;
    // The arithmetic is modulo 2^32, so a negative offset works too: with message time 1000 and
    // first tag time 5000, a tag at 5040 comes out as 1040.
    const std::uint32_t offset = messageTimestamp - reader.ReadTagTimestamp();

    reader.Position = 0;
    while (reader.Position < payload.size()) {
        AggregateTag tag;
        tag.Type = static_cast<std::uint8_t>(reader.Read(1));
        tag.Length = reader.Read(3);
        tag.Timestamp = reader.ReadTagTimestamp() + offset;
        tag.StreamId = reader.Read(3);
        const std::size_t dataStart = reader.Position;
        if (tag.Length > payload.size() - dataStart) return;
        tag.Data = payload.data() + dataStart;
        if (!IsTooSmallMedia(tag.Type, tag.Length)) write(tag);
        // A last tag whose back-pointer is missing or cut short ends the walk normally.
        reader.Position = std::min(payload.size(), dataStart + tag.Length + kBackPointerSize);
    }
}

}  // namespace rtmp
