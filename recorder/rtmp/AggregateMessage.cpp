#include "recorder/rtmp/AggregateMessage.h"

#include <algorithm>

namespace rtmp {
namespace {

constexpr std::size_t kBackPointerSize = 4;
constexpr std::uint8_t kAudio = 8;
constexpr std::uint8_t kVideo = 9;

std::uint32_t ReadTagTimestamp(ByteBuffer& payload) {
    const std::uint32_t low = payload.ReadUInt24BE();
    return low | std::uint32_t(payload.ReadUInt8()) << 24;
}

}  // namespace

bool IsTooSmallMedia(std::uint8_t type, std::size_t length) {
    return (type == kAudio && length <= 1) || (type == kVideo && length <= 5);
}

void ForEachAggregateTag(ByteBuffer& payload, std::uint32_t messageTimestamp,
                         const std::function<void(const AggregateTag&)>& write) {
    payload.Position = 4;
    const std::uint32_t offset = messageTimestamp - ReadTagTimestamp(payload);

    payload.Position = 0;
    while (payload.Position < payload.Size()) {
        AggregateTag tag;
        tag.Type = payload.ReadUInt8();
        tag.Length = payload.ReadUInt24BE();
        tag.Timestamp = ReadTagTimestamp(payload) + offset;
        tag.StreamId = payload.ReadUInt24BE();
        const std::size_t dataStart = payload.Position;
        if (tag.Length > payload.Size() - dataStart) return;
        tag.Data = payload.Data.data() + dataStart;
        if (!IsTooSmallMedia(tag.Type, tag.Length)) write(tag);
        payload.Position = std::min(payload.Size(), dataStart + tag.Length + kBackPointerSize);
    }
}

}  // namespace rtmp
