#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// One cookie as a line of a Netscape cookie file gives it, tab-separated:
//
//   domain  includeSubdomains  path  secure  expires  name  value  [lastUsed]
//
// "#HttpOnly_" before the domain marks a cookie that scripts may not read; "TRUE" and "FALSE"
// are the flags (any case); expires is Unix time, 0 for a session cookie. The eighth field is the
// cookie store's own: when a request last set or carried the cookie (Unix time).
namespace platform {

struct CookieLine {
    std::string text;    // the first seven fields, as written (the form the HTTP engine reads)
    std::string domain;  // without "#HttpOnly_" and a leading dot, in lower case
    bool httpOnly = false;
    bool includeSubdomains = false;
    std::string path;
    bool secure = false;
    std::int64_t expires = 0;
    std::string name;
    std::string value;
    std::int64_t lastUsed = 0;  // 0 when the line has no eighth field

    // What makes two lines the same cookie: domain, subdomain flag, path and name.
    std::string Key() const;
    bool ExpiredAt(std::time_t now) const { return expires != 0 && expires < now; }
};

// nullopt for a comment, an empty line, and a line of neither seven nor eight fields.
std::optional<CookieLine> ParseCookieLine(std::string_view line);

}  // namespace platform
