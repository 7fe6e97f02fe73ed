#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace rtmp {

// One FLV tag inside an aggregate message, its time already moved onto the message's clock.
struct AggregateTag {
    std::uint8_t Type = 0;
    std::uint32_t Timestamp = 0;
    std::uint32_t StreamId = 0;
    const std::uint8_t* Data = nullptr;
    std::uint32_t Length = 0;
};

// Whether an audio or video message or tag is too small to be worth writing: audio of at most 1
// byte, video of at most 5. Other types never are.
bool IsTooSmallMedia(std::uint8_t type, std::size_t length);

// Walks the FLV tags (each with its back-pointer) of an aggregate message's payload, from its
// first byte, and hands every tag worth writing to `write` (IsTooSmallMedia leaves out the others). Times are moved so that the first tag takes the message's
// timestamp and the others keep their distances. A tag whose data runs past the payload ends
// the walk unwritten; header fields that run past it raise EBufferError "Buffer overrun.".
// The payload must hold more than 10 bytes.
void ForEachAggregateTag(std::span<const std::uint8_t> payload, std::uint32_t messageTimestamp,
                         const std::function<void(const AggregateTag&)>& write);

}  // namespace rtmp
