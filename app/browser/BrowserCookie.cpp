/*
 * Converts cookies between a parsed cookie-file line, the browser's form and the text of a line.
 * The leading dot of a domain cookie is kept out of TBrowserCookie: SetBrowserDomain turns it into
 * HostOnly, and CookieFileLine writes it back from that flag.
 */
#include "app/browser/BrowserCookie.h"

#include "platform/vcl/SysUtils.h"

namespace {

// The length 4 is given because a view built from the bare literal would end before the NUL, which
// is one of the characters looked for.
bool FitsInLine(std::string_view field) { return field.find_first_of(std::string_view("\t\r\n\0", 4)) == field.npos; }

}  // namespace

TBrowserCookie BrowserCookieFromLine(const platform::CookieLine& line) {
    TBrowserCookie cookie;
    cookie.Name = line.name;
    cookie.Value = line.value;
    cookie.Domain = line.domain;
    cookie.HostOnly = !line.includeSubdomains;
    cookie.Path = line.path;
    cookie.Secure = line.secure;
    cookie.HttpOnly = line.httpOnly;
    cookie.Expires = line.expires;
    return cookie;
}

void SetBrowserDomain(TBrowserCookie& cookie, std::string_view domain) {
    cookie.HostOnly = !domain.starts_with('.');
    if (!cookie.HostOnly) domain.remove_prefix(1);
    cookie.Domain = AnsiLowerCase(domain);
}

std::optional<std::string> CookieFileLine(const TBrowserCookie& cookie) {
    if (cookie.Domain.empty()) return std::nullopt;
    for (const std::string* field : {&cookie.Name, &cookie.Value, &cookie.Domain, &cookie.Path}) {
        if (!FitsInLine(*field)) return std::nullopt;
    }
    std::string line = cookie.HttpOnly ? "#HttpOnly_" : "";
    if (!cookie.HostOnly) line += '.';
    line += cookie.Domain;
    // This field says whether subdomains are included, the negation of HostOnly: a domain cookie
    // for example.com starts ".example.com" and then has TRUE here.
    line += cookie.HostOnly ? "\tFALSE\t" : "\tTRUE\t";
    line += cookie.Path;
    line += cookie.Secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(cookie.Expires) + '\t' + cookie.Name + '\t' + cookie.Value;
    return line;
}

std::string CookieOrigin(const TBrowserCookie& cookie) {
    return std::string(cookie.Secure ? "https://" : "http://") + cookie.Domain +
           (cookie.Path.starts_with('/') ? cookie.Path : "/");
}
