#include "platform/http/CookieMatch.h"

#include <curl/curl.h>
#include <memory>

#include "platform/vcl/SysUtils.h"

namespace platform {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> Part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
    std::string value = text;
    curl_free(text);
    return value;
}

// RFC 6265, 5.1.4: the same path, or one below the cookie's ("/a" covers "/a/b", not "/ab").
bool PathMatches(std::string_view cookiePath, std::string_view requestPath) {
    if (cookiePath.empty()) cookiePath = "/";
    if (requestPath == cookiePath) return true;
    return requestPath.starts_with(cookiePath) && (cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/');
}

}  // namespace

std::optional<CookieRequest> ParseCookieRequest(std::string_view url) {
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = Part(parsed.get(), CURLUPART_SCHEME);
    auto host = Part(parsed.get(), CURLUPART_HOST);
    auto path = Part(parsed.get(), CURLUPART_PATH);
    if (!scheme || !host || host->empty()) return std::nullopt;
    CookieRequest request{AnsiLowerCase(*scheme), AnsiLowerCase(*host), path && !path->empty() ? *path : "/"};
    if (request.scheme != "http" && request.scheme != "https") return std::nullopt;
    return request;
}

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
