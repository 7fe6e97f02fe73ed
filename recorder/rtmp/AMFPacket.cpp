#include "recorder/rtmp/AMFPacket.h"

#include "recorder/amf/AMFCodec.h"
#include "recorder/amf/AMFDump.h"

namespace rtmp {

void AMFPacket::Serialize(ByteBuffer& body) const {
    if (MessageTypeId == kFlexMessage) body.WriteUInt8(0);
    for (const flash::AMFValue& value : Values) flash::WriteAMFValue(body, value);
}

void AMFPacket::Decode(ByteBuffer& payload) {
    flash::AMFDecoder decoder;
    while (payload.Position < payload.Size()) Values.push_back(flash::DecodeAMFValue(payload, decoder));
}

std::string AMFPacket::Dump() const {
    std::string text;
    for (const flash::AMFValue& value : Values) text += flash::DumpAMFValue(value) + "\n";
    return text;
}

}  // namespace rtmp
