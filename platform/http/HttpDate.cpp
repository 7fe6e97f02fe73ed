#include "platform/http/HttpDate.h"

#include <string>

#include "platform/http/CurlLibrary.h"

namespace platform {

std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
    // curl's reader knows every form; it answers -1 for text it cannot read, which also names the
    // second before 1970, a date no server sends. Without libcurl no date can be read.
    const CurlLibrary* curl = Curl();
    if (!curl) return std::nullopt;
    const std::string terminated(text.substr(0, text.find('\0')));
    const time_t seconds = curl->getdate(terminated.c_str(), nullptr);
    if (seconds == -1) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

}  // namespace platform
