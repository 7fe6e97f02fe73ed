// Feeds arbitrary bytes to what the niconico live client reads from the site: with a first byte
// of 0 the rest is a player-status answer, otherwise a stretch of the comment server's stream.
// Refusing an answer with nico::ENicoApiError is fine, any other way out is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "recorder/nico/CommentMessages.h"
#include "recorder/nico/NicoApiError.h"
#include "recorder/nico/PlayerStatus.h"

namespace {

void ReadPlayerStatus(const std::string& answer) {
    nico::PlayerStatus status("http://live.nicovideo.jp/watch/lv1");
    status.ResponseText = answer;
    try {
        status.Parse();
    } catch (const nico::ENicoApiError&) {
        return;
    }
    // What the client asks of a parsed status.
    for (status.QuesheetIndex = 0; status.QuesheetIndex <= status.Quesheet.size(); ++status.QuesheetIndex) {
        status.GetCurrentFileName();
        status.GetCurrentPlayPath();
        status.GetCurrentServerUrl();
        status.GetCurrentTimeshiftName();
    }
}

void ReadComments(std::string stream) {
    for (const std::string& message : nico::TakeMessages(stream)) {
        if (message.find('\0') != std::string::npos) std::abort();
        nico::IsThreadElement(message);
        if (const auto text = nico::ChatText(message)) {
            if (message.find(*text) == std::string::npos) std::abort();
        }
        for (const char* name : {"last_res", "premium", "date", "no"}) {
            if (const auto number = nico::FindAttributeNumber(message, name)) {
                if (number->empty() || number->find_first_not_of("0123456789") != std::string::npos) std::abort();
            }
        }
        nico::ParseWaybackKey(message);
    }
    if (stream.find('\0') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 0) ReadPlayerStatus(rest);
    else ReadComments(rest);
    return 0;
}
