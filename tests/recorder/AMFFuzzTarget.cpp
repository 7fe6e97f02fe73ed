// Feeds arbitrary bytes to the AMF0 decoders, as a server could, and checks that whatever they
// accept dumps and encodes without end and decodes again to the same value.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "recorder/amf/AMFCodec.h"
#include "recorder/amf/AMFDump.h"

using namespace flash;

namespace {

void CheckRoundTrip(const AMFValue& value) {
    const std::string dump = DumpAMFValue(value);
    ByteBuffer encoded;
    WriteAMFValue(encoded, value);
    encoded.Position = 0;
    AMFDecoder decoder;
    if (DumpAMFValue(DecodeAMFValue(encoded, decoder)) != dump) std::abort();
}

// The values of an RTMP command: one after another, each with a fresh table.
std::vector<AMFValue> DecodeValues(ByteBuffer& input) {
    std::vector<AMFValue> values;
    AMFDecoder decoder;
    try {
        while (input.Position < input.Size()) values.push_back(DecodeAMFValue(input, decoder));
    } catch (const std::runtime_error&) {
        // Refused input ends the command; what came before stands.
    }
    return values;
}

std::optional<AMFMessage> DecodeMessage(ByteBuffer& input) {
    AMFDecoder decoder;
    AMFMessage message;
    try {
        DecodeAMFMessage(decoder, input, message);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteBuffer input;
    input.Data.assign(data, data + size);
    for (const AMFValue& value : DecodeValues(input)) CheckRoundTrip(value);

    input.Position = 0;
    if (const auto message = DecodeMessage(input)) {
        for (const auto& header : message->Headers) CheckRoundTrip(header.Value);
        for (const auto& body : message->Bodies) CheckRoundTrip(body.Value);
    }
    return 0;
}
