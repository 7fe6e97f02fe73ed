/*
 * Splits a URL in one pass from left to right: scheme, authority, then path and extra info. The
 * authority is then narrowed in place, first by the user info and then by the port, so that order
 * matters. The scheme's default port also decides whether a server name is required. Nothing is
 * percent-decoded.
 */
#include "common/UrlCracker.h"

#include <strings.h>
#include <cctype>

#include "platform/text/Number.h"

namespace {

bool SchemeIs(std::string_view scheme, const char* name) {
    // The lengths must match first, since the comparison covers only the scheme's own length: "ht"
    // would otherwise pass for "http".
    return scheme.size() == std::char_traits<char>::length(name) &&
           strncasecmp(scheme.data(), name, scheme.size()) == 0;
}

// The schemes whose URLs always name a server, with their default ports.
int ServerSchemePort(std::string_view scheme) {
    if (SchemeIs(scheme, "http")) return 80;
    if (SchemeIs(scheme, "https")) return 443;
    if (SchemeIs(scheme, "ftp")) return 21;
    if (SchemeIs(scheme, "gopher")) return 70;
    // 0 also tells CrackUrl that the scheme may do without a server.
    return 0;
}

bool IsSchemeCharacter(char c, bool first) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalpha(u) || (!first && (std::isdigit(u) || c == '+' || c == '-' || c == '.'));
}

// Splits what follows the path: the path up to the first "?" or "#", the rest as written.
void SplitPath(std::string_view rest, CrackedUrlParts& parts) {
    const auto extra = rest.find_first_of("?#");
    parts.UrlPath = rest.substr(0, extra);
    if (extra != std::string_view::npos) parts.ExtraInfo = rest.substr(extra);
}

}  // namespace

bool CrackUrl(std::string_view url, CrackedUrlParts& parts) {
    // Clears the results of an earlier call; a failure further down can still leave some parts
    // filled.
    parts = {};
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!IsSchemeCharacter(url[i], i == 0)) return false;
    }
    parts.Scheme = url.substr(0, colon);
    const int defaultPort = ServerSchemePort(parts.Scheme);
    std::string_view rest = url.substr(colon + 1);

    if (rest.substr(0, 2) != "//") {
        // "about:blank" and its kind name no server.
        if (defaultPort != 0) return false;
        SplitPath(rest, parts);
        return true;
    }
    rest.remove_prefix(2);
    const auto authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    SplitPath(authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd), parts);

    // The last "@" ends the user info, so "a@b@host" gives the user "a@b" and the host "host".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const auto separator = userInfo.find(':');
        parts.UserName = userInfo.substr(0, separator);
        if (separator != std::string_view::npos) parts.Password = userInfo.substr(separator + 1);
        authority.remove_prefix(at + 1);
    }

    // A bracketed IPv6 address keeps its brackets; the port follows the last ":" after it.
    const auto hostEnd = authority.starts_with('[') ? authority.find(']') : 0;
    // Starting at the "]" skips the address's own colons: "[::1]:8080" gives "[::1]" and 8080. An
    // unclosed bracket fails.
    if (hostEnd == std::string_view::npos) return false;
    const auto portColon = authority.find(':', hostEnd);
    parts.HostName = authority.substr(0, portColon);
    int port = defaultPort;
    // A bare trailing colon, as in "host:", keeps the default port.
    if (portColon != std::string_view::npos && portColon + 1 < authority.size()) {
        const auto number = platform::ParseNumber<int>(authority.substr(portColon + 1));
        if (!number || *number < 0 || *number > 65535) return false;
        port = *number;
    }
    if (parts.HostName.empty() && defaultPort != 0) return false;
    parts.Port = static_cast<std::uint16_t>(port);
    return true;
}
