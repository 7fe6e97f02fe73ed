#include "platform/http/HttpDate.h"

#include <curl/curl.h>

#include <string>

namespace platform {

std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
    // curl's reader knows every form; it answers -1 for text it cannot read, which also names the
    // second before 1970, a date no server sends.
    const std::string terminated(text.substr(0, text.find('\0')));
    const time_t seconds = curl_getdate(terminated.c_str(), nullptr);
    if (seconds == -1) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

}  // namespace platform
