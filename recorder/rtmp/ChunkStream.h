#pragma once

#include <cstdint>
#include <map>

#include "recorder/buffer/ByteBuffer.h"

namespace rtmp {

// The state of one chunk stream id, in either direction: the fields of the last header, which
// the shorter header formats leave out, and the message being put together.
struct ChunkStream {
    std::uint8_t ChunkStreamId = 0;  // the low byte of the id
    std::uint32_t Timestamp = 0;     // absolute, of the last completed message
    std::uint32_t ChunkSize = 128;   // for writing; it never changes
    bool First = true;               // the next outgoing message gets a full header
    std::uint32_t MessageLength = 0;
    std::uint32_t TimestampField = 0;  // the last timestamp field read: a delta or an absolute time
    std::uint32_t MessageStreamId = 0;
    std::uint8_t MessageTypeId = 0;
    bool Absolute = false;  // TimestampField holds an absolute time
    bool Extended = false;  // the last header carried its timestamp in the extended field
    ByteBuffer Payload;     // the bytes of the message collected so far
};

// Chunk streams by id; a missing entry is made with the defaults above.
using ChunkStreamMap = std::map<std::uint32_t, ChunkStream>;

}  // namespace rtmp
