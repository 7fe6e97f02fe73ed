#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "recorder/rtmp/ChunkStream.h"

namespace rtmp {

struct ChunkReadResult {
    std::size_t Consumed = 0;          // 0: the chunk's header is not complete yet, nothing was taken
    std::size_t Needed = 0;            // when nothing was taken: the bytes the header needs, as far as known
    ChunkStream* Completed = nullptr;  // the chunk stream whose message this call completed
    // The completed message's bytes: its Payload's, or, for a message that arrived whole in one
    // chunk, the bytes in the input (its Payload stays empty then).
    std::span<const std::uint8_t> Message;
};

// Puts incoming messages together from the chunks of the stream. A chunk's payload is taken as
// far as it has arrived, straight into its message, and the next call goes on with the rest; a
// message that arrives whole in one chunk is not copied at all. So every payload byte is copied
// at most once, and only a header can be left waiting for more bytes.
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

    // Parses what starts at `data`: the rest of the chunk whose payload is still arriving, or the
    // next chunk. A header that is not complete yet is not taken; it only leaves header fields
    // behind, which the next attempt reads again identically. The completed message's payload
    // stays in its chunk stream until the caller empties it.
    ChunkReadResult ReadChunk(const std::uint8_t* data, std::size_t available);

private:
    // The message's absolute timestamp, once its last byte is there.
    static void Complete(ChunkStream& stream);
    // Takes up to `length` bytes of the open chunk's payload into its message.
    ChunkReadResult TakePayload(ChunkStream& stream, const std::uint8_t* data, std::size_t length,
                                std::size_t headerLength);

    ChunkStream* open_ = nullptr;  // the chunk stream whose chunk has payload still to come
    std::size_t openRemaining_ = 0;
};

}  // namespace rtmp
