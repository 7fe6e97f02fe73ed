#pragma once

#include <cstddef>
#include <cstdint>

#include "recorder/rtmp/ChunkStream.h"

namespace rtmp {

struct ChunkReadResult {
    std::size_t Consumed = 0;          // 0: the chunk is not complete yet, nothing was taken
    std::size_t Needed = 0;            // when incomplete: the bytes the chunk needs, as far as known
    ChunkStream* Completed = nullptr;  // the chunk stream whose message this chunk completed
};

// Puts incoming messages together from the chunks of the stream.
class ChunkReader {
public:
    static constexpr std::uint32_t kDefaultChunkSize = 128;
    static constexpr std::uint32_t kMaxChunkSize = 0xFFFFFF;  // a chunk never exceeds a message

    ChunkStreamMap Streams;
    std::uint32_t ChunkSize = kDefaultChunkSize;

    // Back to the state of a new connection.
    void Reset();

    // The incoming chunk size of a set-chunk-size message; ERTMPError "Invalid chunk size." for 0
    // and for sizes above kMaxChunkSize (bit 31 set included).
    void SetChunkSize(std::uint32_t size);

    // Parses the one chunk at the start of `data`. An incomplete chunk only leaves header fields
    // behind, which the next attempt reads again identically. The completed message's payload
    // stays in its chunk stream until the caller empties it.
    ChunkReadResult ReadChunk(const std::uint8_t* data, std::size_t available);
};

}  // namespace rtmp
