/*
 * Splits URLs into parts, rewrites the parts and joins them again. ResolveUrlReference takes each
 * part from the base or the reference and runs a path the reference supplies through
 * RemoveDotSegments, after Merge when it is relative. RequestUrl drops the fragment and escapes
 * bytes. Both end in Compose, which writes a delimiter for a part that is present but empty, so a
 * trailing "?" survives.
 */
#include "platform/http/UrlReference.h"

#include <optional>

#include "platform/vcl/SysUtils.h"

namespace platform {
namespace {

// A URL reference split into the five parts of RFC 3986; a part that is absent is nullopt
// (the path is always present, maybe empty).
struct UrlParts {
    std::optional<std::string> scheme, authority;
    std::string path;
    std::optional<std::string> query, fragment;
};

bool IsSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

std::size_t SchemeLength(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!IsSchemeCharacter(text[i], i == 0)) return 0;
    }
    return colon;
}

// The order of the cuts matters: a fragment may contain "?", and a query may contain ":" and "/",
// so both are gone before scheme and authority are looked for.
UrlParts Split(std::string_view text) {
    UrlParts parts;
    if (const auto hash = text.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (const auto question = text.find('?'); question != std::string_view::npos) {
        parts.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (const auto length = SchemeLength(text); length != 0) {
        parts.scheme = std::string(text.substr(0, length));
        text.remove_prefix(length + 1);
    }
    if (text.starts_with("//")) {
        const auto end = text.find('/', 2);
        // In "//h/a" the slash is found at 3, so one character from offset 2 is the authority and
        // "/a" remains as the path.
        parts.authority = std::string(text.substr(2, end == std::string_view::npos ? end : end - 2));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    parts.path = std::string(text);
    return parts;
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // Keeps the slash that starts the next segment and drops the last segment written: for
            // "/a/b/../c" the output shrinks from "/a/b" to "/a" and ends as "/a/c". With nothing
            // left to drop the ".." just vanishes, so "/../x" gives "/x".
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const auto slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Searching from offset 1 skips the segment's own leading slash, so at least one
            // character is consumed and the loop ends.
            const auto next = input.find('/', 1);
            const auto segment = input.substr(0, next);
            output += segment;
            input.remove_prefix(segment.size());
        }
    }
    return output;
}

// RFC 3986, 5.2.3.
std::string Merge(const UrlParts& base, const std::string& path) {
    if (base.authority && base.path.empty()) return "/" + path;
    const auto slash = base.path.rfind('/');
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

std::string Compose(const UrlParts& parts) {
    std::string out;
    if (parts.scheme) out += *parts.scheme + ":";
    if (parts.authority) out += "//" + *parts.authority;
    out += parts.path;
    if (parts.query) out += "?" + *parts.query;
    if (parts.fragment) out += "#" + *parts.fragment;
    return out;
}

}  // namespace

std::string ResolveUrlReference(std::string_view base, std::string_view reference) {
    const UrlParts b = Split(base);
    if (!b.scheme) return {};
    const UrlParts r = Split(reference);
    UrlParts t;
    if (r.scheme) {
        t = r;
        t.path = RemoveDotSegments(r.path);
    } else {
        if (r.authority) {
            t.authority = r.authority;
            t.path = RemoveDotSegments(r.path);
            t.query = r.query;
        } else {
            // "?q" keeps the base's path but replaces its query, while "#f" keeps both.
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.query ? r.query : b.query;
            } else {
                t.path = RemoveDotSegments(r.path.starts_with('/') ? r.path : Merge(b, r.path));
                t.query = r.query;
            }
            t.authority = b.authority;
        }
        t.scheme = b.scheme;
    }
    t.fragment = r.fragment;
    return Compose(t);
}

std::string RequestUrl(std::string_view url) {
    UrlParts parts = Split(url);
    parts.fragment.reset();
    if (parts.authority && parts.path.empty()) parts.path.push_back('/');
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : Compose(parts)) {
        const auto byte = static_cast<unsigned char>(c);
        // "%" passes unchanged, so an existing "%20" is not escaped twice; a space becomes "%20"
        // and the byte 0xC3 becomes "%C3".
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string UrlScheme(std::string_view url) { return AnsiLowerCase(url.substr(0, SchemeLength(url))); }

}  // namespace platform
