/*
 * Decides which cookies go with a request. ParseCookieRequest has libcurl take the URL apart and
 * keeps the scheme, host and path; RequestCarriesCookie then tests a cookie against these, leaving
 * the domain to CookieDomainMatches, which can also be asked alone.
 */
#include "platform/http/CookieMatch.h"

#include <curl/curl.h>
#include <memory>

#include "platform/http/CurlLibrary.h"
#include "platform/vcl/SysUtils.h"

namespace platform {
namespace {

// A parsed URL exists only once the library was loaded.
struct UrlDeleter {
    void operator()(CURLU* url) const { Curl()->url_cleanup(url); }
};

// The library allocates the text, so it is copied and given back through the library's own free.
std::optional<std::string> Part(const CurlLibrary& lib, CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (lib.url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
    std::string value = text;
    lib.free(text);
    return value;
}

// RFC 6265, 5.1.4: the same path, or one below the cookie's ("/a" covers "/a/b", not "/ab").
bool PathMatches(std::string_view cookiePath, std::string_view requestPath) {
    if (cookiePath.empty()) cookiePath = "/";
    if (requestPath == cookiePath) return true;
    // The paths differ here, so a request path that starts with the cookie's is longer and the
    // index is within it.
    return requestPath.starts_with(cookiePath) && (cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/');
}

}  // namespace

std::optional<CookieRequest> ParseCookieRequest(std::string_view url) {
    const CurlLibrary* lib = Curl();
    if (!lib) return std::nullopt;
    const std::unique_ptr<CURLU, UrlDeleter> parsed(lib->url());
    if (!parsed || lib->url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = Part(*lib, parsed.get(), CURLUPART_SCHEME);
    auto host = Part(*lib, parsed.get(), CURLUPART_HOST);
    auto path = Part(*lib, parsed.get(), CURLUPART_PATH);
    if (!scheme || !host || host->empty()) return std::nullopt;
    CookieRequest request{AnsiLowerCase(*scheme), AnsiLowerCase(*host), path && !path->empty() ? *path : "/"};
    if (request.scheme != "http" && request.scheme != "https") return std::nullopt;
    return request;
}

// Only the host is lowered here: the cookie's domain must already be in lower case, as
// ParseCookieLine leaves it.
bool CookieDomainMatches(const CookieLine& cookie, std::string_view host) {
    const std::string name = AnsiLowerCase(host);
    if (name == cookie.domain) return true;
    const std::size_t tail = cookie.domain.size();
    return cookie.includeSubdomains && !cookie.domain.empty() && name.size() > tail && name.ends_with(cookie.domain) &&
           name[name.size() - tail - 1] == '.';
}

bool RequestCarriesCookie(const CookieLine& cookie, const CookieRequest& request, std::time_t now) {
    return CookieDomainMatches(cookie, request.host) && PathMatches(cookie.path, request.path) &&
           (!cookie.secure || request.scheme == "https") && !cookie.ExpiredAt(now);
}

}  // namespace platform
