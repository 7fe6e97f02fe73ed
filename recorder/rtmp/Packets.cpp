/*
 * Converts four RTMP control messages between their big-endian bodies and objects. Each Decode
 * reads the fields in wire order and moves the payload's position on, which BytesLeft then
 * compares with the size to detect optional fields. Each Serialize appends the body alone; the
 * header fields stay in PacketBase.
 */
#include "recorder/rtmp/Packets.h"

#include "platform/text/Format.h"

namespace rtmp {
namespace {

bool BytesLeft(const ByteBuffer& payload) { return payload.Position < payload.Size(); }

}  // namespace

BytesRead BytesRead::Decode(ByteBuffer& payload) { return BytesRead(payload.ReadUInt32BE()); }

void BytesRead::Serialize(ByteBuffer& body) const { body.WriteUInt32BE(SequenceNumber); }

std::string BytesRead::ToString() const { return platform::Format("BytesRead: size(%d)", SequenceNumber); }

Ping Ping::Decode(ByteBuffer& payload) {
    const std::uint16_t eventType = payload.ReadUInt16BE();
    // The event type is read in its own statement because C++ does not fix the order in which
    // arguments are evaluated.
    Ping ping(eventType, payload.ReadUInt32BE());
    if (BytesLeft(payload)) ping.Value2 = payload.ReadUInt32BE();
    if (BytesLeft(payload)) ping.Value3 = payload.ReadUInt32BE();
    return ping;
}

void Ping::Serialize(ByteBuffer& body) const {
    body.WriteUInt16BE(EventType);
    body.WriteUInt32BE(Value);
    // So kSetBufferLength gives 2 + 4 + 4 = 10 bytes and other events 6; Value3 is never written.
    if (EventType == kSetBufferLength) body.WriteUInt32BE(Value2);
}

ServerBW ServerBW::Decode(ByteBuffer& payload) { return ServerBW(payload.ReadUInt32BE()); }

void ServerBW::Serialize(ByteBuffer& body) const { body.WriteUInt32BE(Size); }

std::string ServerBW::ToString() const { return platform::Format("ServerBW: bandwidth(%d)", Size); }

ClientBW ClientBW::Decode(ByteBuffer& payload) {
    ClientBW packet(payload.ReadUInt32BE());
    if (BytesLeft(payload)) packet.LimitType = payload.ReadUInt8();
    return packet;
}

void ClientBW::Serialize(ByteBuffer& body) const {
    body.WriteUInt32BE(Bandwidth);
    body.WriteUInt8(LimitType);
}

std::string ClientBW::ToString() const { return platform::Format("ClientBW: bandwidth(%d, %d)", Bandwidth, LimitType); }

}  // namespace rtmp
