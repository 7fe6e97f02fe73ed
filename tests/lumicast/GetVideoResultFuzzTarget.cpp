// Feeds arbitrary bytes to the reading of the gateway's answer, as the service, or anyone on the
// way to it, could send them: the remoting message decoder, then what the library takes from the
// message. Refusing the input is fine; anything but a runtime error, or a crash, is a finding.
#include <cstdint>
#include <stdexcept>

#include "lumicast/RecordedVideo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteBuffer input;
    input.Data.assign(data, data + size);
    flash::AMFDecoder decoder;
    flash::AMFMessage answer;
    lumicast::RecordedVideo video("http://www.lumicast.tv/recorded/80312");
    try {
        flash::DecodeAMFMessage(decoder, input, answer);
        video.ReadGetVideoResult(answer);
    } catch (const std::runtime_error&) {
        // The look-up fails; the library answers false.
    }
    return 0;
}
