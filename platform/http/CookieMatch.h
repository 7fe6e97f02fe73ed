#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/CookieLine.h"

// Which cookies a request carries, by the rules of RFC 6265 that the HTTP engine applies: the one
// matcher behind loading a host's cookies into a request and looking a cookie up.
namespace platform {

// The parts of a request's address that its cookies depend on.
struct CookieRequest {
    std::string scheme;  // in lower case
    std::string host;    // in lower case; an IPv6 address in brackets
    std::string path;    // "/" for an empty one; without query and fragment
};

// nullopt when `url` is no absolute http or https URL with a host.
std::optional<CookieRequest> ParseCookieRequest(std::string_view url);

// Whether a request to `host` may carry the cookie, by its domain alone: a host-only cookie goes
// to its own host, a domain cookie also to every host below its domain (ASCII case ignored).
bool CookieDomainMatches(const CookieLine& cookie, std::string_view host);

// Whether the request carries the cookie at `now`: its domain (above), its path (the request's
// path is the cookie's or lies below it), its secure flag (only over https) and its expiry all
// allow it. An HTTP-only cookie goes with requests like any other.
bool RequestCarriesCookie(const CookieLine& cookie, const CookieRequest& request, std::time_t now);

}  // namespace platform
