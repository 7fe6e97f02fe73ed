#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// A date of an HTTP header ("Expires", "Last-Modified") in any of the forms HTTP allows ("Sun, 06
// Nov 1994 08:49:37 GMT", its RFC 850 and asctime forms) as seconds since 1970-01-01 UTC; nothing
// for text that names no date, such as the "0" that marks a response as expired.
std::optional<std::int64_t> ParseHttpDate(std::string_view text);

}  // namespace platform
