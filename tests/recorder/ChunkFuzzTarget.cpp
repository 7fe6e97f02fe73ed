// Feeds arbitrary bytes to the chunk parser as a server's stream could deliver them, read by read,
// and every completed message to the decoders the client hands it to. The first byte sets the
// size of the reads (0: one read of everything).
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "recorder/amf/AMFDump.h"
#include "recorder/rtmp/AMFPacket.h"
#include "recorder/rtmp/AggregateMessage.h"
#include "recorder/rtmp/ChunkReader.h"

namespace {

void Decode(rtmp::ChunkReader& reader, rtmp::ChunkStream& message, std::span<const std::uint8_t> bytes) {
    ByteBuffer& payload = message.Payload;
    if (payload.Size() == 0) payload.Data.assign(bytes.begin(), bytes.end());
    payload.Position = 0;
    switch (message.MessageTypeId) {
    case 1: reader.SetChunkSize(payload.ReadUInt32BE()); break;
    case 3: rtmp::BytesRead::Decode(payload); break;
    case 4: rtmp::Ping::Decode(payload); break;
    case 5: rtmp::ServerBW::Decode(payload); break;
    case 6: rtmp::ClientBW::Decode(payload); break;
    case 17:
    case 18:
    case 20: {
        if (message.MessageTypeId == 17) payload.Position = 1;
        rtmp::AMFPacket packet(message.MessageTypeId);
        packet.Decode(payload);
        packet.Dump();
        break;
    }
    case 22:
        if (payload.Size() > 10) {
            rtmp::ForEachAggregateTag(bytes, message.Timestamp, [&](const rtmp::AggregateTag& tag) {
                if (tag.Data < bytes.data() || tag.Data + tag.Length > bytes.data() + bytes.size()) std::abort();
            });
        }
        break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t readSize = data[0] == 0 ? size : data[0];
    rtmp::ChunkReader reader;
    std::vector<std::uint8_t> pending;
    for (std::size_t at = 1; at < size; at += readSize) {
        pending.insert(pending.end(), data + at, data + std::min(size, at + readSize));
        std::size_t offset = 0;
        try {
            for (;;) {
                const rtmp::ChunkReadResult result = reader.ReadChunk(pending.data() + offset, pending.size() - offset);
                if (result.Consumed == 0) {
                    if (result.Needed <= pending.size() - offset) std::abort();  // it could have been read
                    break;
                }
                offset += result.Consumed;
                if (offset > pending.size()) std::abort();
                if (!result.Completed) continue;
                if (result.Message.size() != result.Completed->MessageLength) std::abort();
                Decode(reader, *result.Completed, result.Message);
                result.Completed->Payload.Clear();
            }
        } catch (const std::runtime_error&) {
            return 0;  // the session would end here
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return 0;
}
