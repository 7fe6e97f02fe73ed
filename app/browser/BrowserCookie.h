#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/CookieLine.h"

// A cookie as both the user's cookie file (platform/http/CookieStore.h) and the embedded
// browser's cookie store describe it, in neither's types, so that the cookie bridge works without
// the engine.
struct TBrowserCookie {
    std::string Name;
    std::string Value;
    std::string Domain;    // lower case, without a leading dot
    bool HostOnly = true;  // false: a domain cookie, for Domain and every host below it
    std::string Path;
    bool Secure = false;
    bool HttpOnly = false;
    std::int64_t Expires = 0;  // Unix time; 0: a session cookie

    bool operator==(const TBrowserCookie&) const = default;
};

TBrowserCookie BrowserCookieFromLine(const platform::CookieLine& line);

// Sets Domain and HostOnly from a domain as browsers give it: a leading dot marks a domain cookie.
void SetBrowserDomain(TBrowserCookie& cookie, std::string_view domain);

// The cookie as the seven fields of a cookie file's line, as the HTTP engine writes them:
// "#HttpOnly_" before the domain of an HTTP-only cookie, a dot before that of a domain cookie.
// nullopt for a cookie that no line can hold: no domain, or a tab, line break or NUL in a field.
std::optional<std::string> CookieFileLine(const TBrowserCookie& cookie);

// The address a browser sets the cookie from: "https" for a secure cookie, else "http", the
// domain and the path ("/" for one that does not start with "/").
std::string CookieOrigin(const TBrowserCookie& cookie);
