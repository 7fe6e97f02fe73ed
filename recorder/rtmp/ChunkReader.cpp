/*
 * Turns received bytes into messages, taking one chunk or a part of one per ReadChunk call. A
 * header is parsed into the state of its chunk stream, which later, shorter headers of the same id
 * rely on. The payload then goes through TakePayload, while open_ and openRemaining_ carry an
 * unfinished chunk over to the next call, which must continue at the first byte not consumed. A
 * message lying whole in the input bypasses that path and is returned as a view of the input.
 */
#include "recorder/rtmp/ChunkReader.h"

#include <algorithm>

#include "recorder/log/DebugTrace.h"
#include "recorder/rtmp/RTMPError.h"

namespace rtmp {
namespace {

// The header length of each format, the basic header's first byte included.
constexpr std::size_t kHeaderLengths[] = {12, 8, 4, 1};
constexpr std::uint32_t kExtendedTimestamp = 0xFFFFFF;

std::uint32_t Read24(const std::uint8_t* p) { return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]; }

std::uint32_t Read32BE(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | Read24(p + 1); }

std::uint32_t Read32LE(const std::uint8_t* p) {
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

ChunkReadResult Incomplete(std::size_t needed) { return {0, needed, nullptr, {}}; }

}  // namespace

void ChunkReader::Reset() {
    // open_ points into Streams, so it has to be dropped together with the entries.
    Streams.clear();
    ChunkSize = kDefaultChunkSize;
    open_ = nullptr;
    openRemaining_ = 0;
}

void ChunkReader::SetChunkSize(std::uint32_t size) {
    if (size == 0 || size > kMaxChunkSize) throw ERTMPError("Invalid chunk size.");
    ChunkSize = size;
}

ChunkReadResult ChunkReader::ReadChunk(const std::uint8_t* data, std::size_t available) {
    if (available == 0) return Incomplete(1);
    // The rest of an open chunk has no header in front, so these bytes are payload from the first
    // one on.
    if (open_) return TakePayload(*open_, data, std::min(available, openRemaining_), 0);
    const unsigned format = data[0] >> 6;
    std::uint32_t id = data[0] & 0x3F;
    std::size_t basicLength = 1;
    if (id == 0) {
        if (available < 2) return Incomplete(2);
        id = data[1] + 64;
        basicLength = 2;
        DebugTrace("[RTMP Extended ChannelID: %d", id);
    } else if (id == 1) {
        if (available < 3) return Incomplete(3);
        // The second byte is the low one: bytes 1 and 2 give 1 + 512 + 64 = 577.
        id = data[1] + 256u * data[2] + 64;
        basicLength = 3;
        DebugTrace("[RTMP Extended ChannelID: %d", id);
    }
    // The table assumes a one-byte basic header; format 1 with a three-byte one takes 8 + 3 - 1 =
    // 10 bytes.
    std::size_t headerLength = kHeaderLengths[format] + basicLength - 1;

    // std::map leaves its elements in place on insertion, so open_ and a returned Completed
    // pointer stay valid when new ids appear.
    ChunkStream& stream = Streams[id];
    stream.ChunkStreamId = static_cast<std::uint8_t>(id);
    if (available < headerLength) return Incomplete(headerLength);

    const std::uint8_t* field = data + basicLength;
    if (format <= 2) {
        // Only a format-3 chunk continues a message: any other header starts a new one, and a
        // message left unfinished cannot be completed any more.
        stream.Payload.Clear();
        std::uint32_t timestamp = Read24(field);
        stream.Absolute = false;
        if (format <= 1) {
            stream.MessageLength = Read24(field + 3);
            stream.MessageTypeId = field[6];
        }
        if (format == 0) {
            // This is the one little-endian field of the header.
            stream.MessageStreamId = Read32LE(field + 7);
            stream.Absolute = true;
        }
        stream.Extended = timestamp == kExtendedTimestamp;
        if (stream.Extended) {
            if (available < headerLength + 4) return Incomplete(headerLength + 4);
            timestamp = Read32BE(data + headerLength);
            // An extended value is taken as an absolute time in formats 1 and 2 as well, where a
            // plain field is a delta.
            stream.Absolute = true;
            headerLength += 4;
        }
        stream.TimestampField = timestamp;
    } else if (stream.Extended && stream.Payload.Size() > 0) {
        // Some servers repeat the extended timestamp in every chunk that continues such a
        // message; those 4 bytes equal the stored value.
        if (available < headerLength + 4) return Incomplete(headerLength + 4);
        // Four bytes that differ from the stored value are left in place as the start of the
        // payload.
        if (Read32BE(data + headerLength) == stream.TimestampField) headerLength += 4;
    }

    // A 300-byte message at chunk size 128 arrives as 128, 128 and 44 bytes. The caller must have
    // emptied the Payload of a completed message by now, since a format-3 chunk takes a filled one
    // for a message in progress.
    const std::size_t payload = std::min<std::size_t>(stream.MessageLength - stream.Payload.Size(), ChunkSize);
    // A message of length 0 also completes here, with an empty view.
    if (stream.Payload.Size() == 0 && payload == stream.MessageLength && available - headerLength >= payload) {
        Complete(stream);
        return {headerLength + payload, 0, &stream, {data + headerLength, payload}};
    }
    open_ = &stream;
    openRemaining_ = payload;
    return TakePayload(stream, data + headerLength, std::min(available - headerLength, openRemaining_), headerLength);
}

void ChunkReader::Complete(ChunkStream& stream) {
    // A format-3 chunk that starts a new message reuses the stored field: after time 1000 with
    // delta 40 the messages get 1040, then 1080, whereas an absolute field gives the same time
    // again.
    stream.Timestamp = stream.Absolute ? stream.TimestampField : stream.Timestamp + stream.TimestampField;
}

ChunkReadResult ChunkReader::TakePayload(ChunkStream& stream, const std::uint8_t* data, std::size_t length,
                                         std::size_t headerLength) {
    ByteBuffer& message = stream.Payload;
    message.Data.insert(message.Data.end(), data, data + length);
    // The cursor ends up behind the data, so whoever parses the message has to move it back first.
    message.Position = message.Size();
    openRemaining_ -= length;

    ChunkReadResult result{headerLength + length, 0, nullptr, {}};
    if (openRemaining_ > 0) return result;
    open_ = nullptr;
    // The chunk is finished here, but the message may still need further chunks; then Completed
    // stays null.
    if (message.Size() == stream.MessageLength) {
        Complete(stream);
        result.Completed = &stream;
        result.Message = {message.Data.data(), message.Size()};
    }
    return result;
}

}  // namespace rtmp
