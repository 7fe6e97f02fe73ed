#pragma once

#include <cstdint>
#include <string>

#include "recorder/buffer/ByteBuffer.h"

namespace rtmp {

// An outgoing message: its header fields and a body that Serialize appends.
class PacketBase {
public:
    explicit PacketBase(std::uint8_t messageTypeId) : MessageTypeId(messageTypeId) {}
    virtual ~PacketBase() = default;

    virtual void Serialize(ByteBuffer& body) const = 0;

    std::uint8_t MessageTypeId;
    std::uint32_t MessageStreamId = 0;
    std::uint32_t Timestamp = 0;
    std::int32_t ChunkStreamId = 2;
};

// Acknowledgement (type 3): the bytes received so far.
class BytesRead : public PacketBase {
public:
    explicit BytesRead(std::uint32_t sequenceNumber = 0) : PacketBase(3), SequenceNumber(sequenceNumber) {}
    static BytesRead Decode(ByteBuffer& payload);
    void Serialize(ByteBuffer& body) const override;
    std::string ToString() const;

    std::uint32_t SequenceNumber;
};

// User control message (type 4).
class Ping : public PacketBase {
public:
    static constexpr std::uint16_t kSetBufferLength = 3;
    static constexpr std::uint16_t kPingRequest = 6;
    static constexpr std::uint16_t kPingResponse = 7;

    explicit Ping(std::uint16_t eventType = 0, std::uint32_t value = 0)
        : PacketBase(4), EventType(eventType), Value(value) {}
    // The second and third values are read only when bytes are left for them.
    static Ping Decode(ByteBuffer& payload);
    // The event type and the value; for kSetBufferLength the second value too.
    void Serialize(ByteBuffer& body) const override;

    std::uint16_t EventType;
    std::uint32_t Value;
    std::uint32_t Value2 = 0;
    std::uint32_t Value3 = 0;
};

// Window acknowledgement size (type 5).
class ServerBW : public PacketBase {
public:
    explicit ServerBW(std::uint32_t size = 0) : PacketBase(5), Size(size) {}
    static ServerBW Decode(ByteBuffer& payload);
    void Serialize(ByteBuffer& body) const override;
    std::string ToString() const;

    std::uint32_t Size;
};

// Set peer bandwidth (type 6).
class ClientBW : public PacketBase {
public:
    explicit ClientBW(std::uint32_t bandwidth = 0, std::uint8_t limitType = 0)
        : PacketBase(6), Bandwidth(bandwidth), LimitType(limitType) {}
    // The limit type is 0 when its byte is missing.
    static ClientBW Decode(ByteBuffer& payload);
    void Serialize(ByteBuffer& body) const override;
    std::string ToString() const;

    std::uint32_t Bandwidth;
    std::uint8_t LimitType;
};

}  // namespace rtmp
