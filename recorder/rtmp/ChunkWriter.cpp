/*
 * Turns one outgoing packet into a message header and a chunked body, kept in two buffers. The
 * packet is serialized whole first, because its length goes into the header and helps choose the
 * format. That choice compares the packet with the fields in Streams, which are then overwritten,
 * so calls must come in the order in which the messages are sent.
 */
#include "recorder/rtmp/ChunkWriter.h"

#include <algorithm>
#include <vector>

namespace rtmp {

void ChunkWriter::WriteChunks(const PacketBase& packet, ByteBuffer& header, ByteBuffer& payload) {
    // Marks where this message begins; bytes already in the buffer before it stay untouched.
    const std::size_t start = payload.Size();
    payload.Position = start;
    packet.Serialize(payload);
    const std::uint32_t length = static_cast<std::uint32_t>(payload.Size() - start);

    ChunkStream& stream = Streams[static_cast<std::uint32_t>(packet.ChunkStreamId)];
    stream.ChunkStreamId = static_cast<std::uint8_t>(packet.ChunkStreamId);
    unsigned format = 0;
    if (stream.First) {
        stream.First = false;
    } else if (length == stream.MessageLength && packet.MessageTypeId == stream.MessageTypeId &&
               packet.MessageStreamId == stream.MessageStreamId) {
        format = packet.Timestamp == stream.Timestamp ? 3 : 2;
    } else if (packet.MessageStreamId == stream.MessageStreamId) {
        // A new length or type on the same message stream needs both fields again but not the
        // stream id; a different message stream keeps format 0.
        format = 1;
    }
    stream.MessageLength = length;
    stream.MessageStreamId = packet.MessageStreamId;
    stream.MessageTypeId = packet.MessageTypeId;
    stream.Timestamp = packet.Timestamp;

    const std::uint8_t basic = static_cast<std::uint8_t>(format << 6 | (stream.ChunkStreamId & 0x3F));
    header.WriteUInt8(basic);
    if (format <= 2) header.WriteUInt24BE(packet.Timestamp);
    if (format <= 1) {
        header.WriteUInt24BE(length);
        header.WriteUInt8(packet.MessageTypeId);
    }
    if (format == 0) header.WriteUInt32LE(packet.MessageStreamId);

    // A message of up to one chunk, exactly 128 bytes included, needs no separators and is already
    // in place.
    if (length <= stream.ChunkSize) return;
    std::vector<std::uint8_t> chunked;
    // The quotient is an upper bound for the separators: 300 bytes at chunk size 128 need 2, while
    // 256 bytes need only 1 of the 2 reserved.
    chunked.reserve(length + length / stream.ChunkSize);
    const auto body = payload.Data.begin() + static_cast<std::ptrdiff_t>(start);
    for (std::uint32_t done = 0; done < length; done += stream.ChunkSize) {
        // The separator is format 3 with the chunk stream id, 0xC3 for id 3; 300 bytes thus become
        // 302.
        if (done > 0) chunked.push_back(static_cast<std::uint8_t>(0xC0 | (stream.ChunkStreamId & 0x3F)));
        const std::uint32_t piece = std::min(stream.ChunkSize, length - done);
        chunked.insert(chunked.end(), body + done, body + done + piece);
    }
    payload.Data.resize(start);
    payload.Data.insert(payload.Data.end(), chunked.begin(), chunked.end());
    payload.Position = payload.Size();
}

}  // namespace rtmp
