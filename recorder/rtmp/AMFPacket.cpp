/*
 * Converts between a message body and its list of values, and renders that list as text.
 */
#include "recorder/rtmp/AMFPacket.h"

#include "recorder/amf/AMFCodec.h"
#include "recorder/amf/AMFDump.h"

namespace rtmp {

void AMFPacket::Serialize(ByteBuffer& body) const {
    // Decode does not skip this byte, so the cursor must already be past it when a kind 17 body is
    // read.
    if (MessageTypeId == kFlexMessage) body.WriteUInt8(0);
    for (const flash::AMFValue& value : Values) flash::WriteAMFValue(body, value);
}

void AMFPacket::Decode(ByteBuffer& payload) {
    flash::AMFDecoder decoder;
    while (payload.Position < payload.Size()) Values.push_back(flash::DecodeAMFValue(payload, decoder));
}

std::string AMFPacket::Dump(std::size_t limit) const {
    std::string text;
    // Once the text has reached the limit, the remaining values are not rendered at all.
    for (auto value = Values.begin(); value != Values.end() && text.size() < limit; ++value) {
        flash::AppendAMFDump(text, *value, limit);
        if (text.size() < limit) text += '\n';
    }
    return text;
}

}  // namespace rtmp
