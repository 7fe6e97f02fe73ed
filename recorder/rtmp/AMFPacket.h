#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recorder/amf/AMFValue.h"
#include "recorder/rtmp/Packets.h"

namespace rtmp {

// A command (type 20), data (type 18) or AMF3-wrapped command (type 17) message as a list of
// AMF0 values.
class AMFPacket : public PacketBase {
public:
    static constexpr std::uint8_t kFlexMessage = 17;
    static constexpr std::uint8_t kNotify = 18;
    static constexpr std::uint8_t kInvoke = 20;

    explicit AMFPacket(std::uint8_t kind = kInvoke) : PacketBase(kind) {}
    AMFPacket(std::uint8_t kind, std::vector<flash::AMFValue> values) : PacketBase(kind), Values(std::move(values)) {}

    // Every value in AMF0 form; kind 17 starts with one zero byte.
    void Serialize(ByteBuffer& body) const override;
    // Appends the values at the payload's cursor up to its end, each read with a fresh
    // reference table.
    void Decode(ByteBuffer& payload);
    // The text form of every value, each followed by a line break; only its first `limit` bytes
    // are made.
    std::string Dump(std::size_t limit = std::string::npos) const;

    std::vector<flash::AMFValue> Values;
};

}  // namespace rtmp
