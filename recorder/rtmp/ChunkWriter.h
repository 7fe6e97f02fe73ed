#pragma once

#include "recorder/buffer/ByteBuffer.h"
#include "recorder/rtmp/ChunkStream.h"
#include "recorder/rtmp/Packets.h"

namespace rtmp {

// Turns outgoing messages into chunks, choosing the shortest header that the last message of
// the same chunk stream allows.
class ChunkWriter {
public:
    ChunkStreamMap Streams;

    // Serializes `packet` into `payload`, splits it with a format-3 header after every chunk,
    // and writes the message's header into `header`. Both buffers are appended to.
    void WriteChunks(const PacketBase& packet, ByteBuffer& header, ByteBuffer& payload);
};

}  // namespace rtmp
