/*
 * Matches addresses by cutting known prefixes off the front of a view and testing what remains.
 * Each public function consumes its own copy of the view, so a mismatch halfway leaves the
 * caller's text as it was.
 */
#include "app/schedule/TimetableLinks.h"

#include <algorithm>

#include "common/SiteHosts.h"

namespace {

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

bool HasNoLineBreak(std::string_view text) { return std::none_of(text.begin(), text.end(), IsLineBreak); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsIdCharacter(char c) { return (c >= 'a' && c <= 'z') || IsDigit(c); }

// Strips `prefix` from the front of `text`; false, and `text` unchanged, when it is not there.
bool ConsumePrefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

}  // namespace

std::optional<std::string> NicoliveProgrammeId(std::string_view url) {
    // A failed "/watch/" leaves the view uncut, so "/gate/" is tried at the same place.
    if (!ConsumePrefix(url, "http://") || !ConsumePrefix(url, sitehosts::kNicoLiveHost) ||
        !(ConsumePrefix(url, "/watch/") || ConsumePrefix(url, "/gate/"))) {
        return std::nullopt;
    }
    const std::size_t idLength =
        static_cast<std::size_t>(std::find_if_not(url.begin(), url.end(), IsIdCharacter) - url.begin());
    // "lv12?a=1" gives length 4 and "lv12"; "LV12" gives length 0 and is refused.
    if (idLength == 0 || !HasNoLineBreak(url.substr(idLength))) return std::nullopt;
    return std::string(url.substr(0, idLength));
}

std::optional<std::string_view> LumicastProgrammeDigits(std::string_view url) {
    // all_of holds for an empty range, hence the separate empty test.
    if (!ConsumePrefix(url, "lumicast:") || url.empty() || !std::all_of(url.begin(), url.end(), IsDigit)) {
        return std::nullopt;
    }
    // Points into the caller's text, so it must not outlive it.
    return url;
}

bool IsLumicastDiscoveryUrl(std::string_view url) {
    if (!ConsumePrefix(url, "http://")) return false;
    const std::string_view host = sitehosts::kLumicastWebHost;
    // Keeps url[i] within the text in the loop below.
    if (url.size() < host.size()) return false;
    for (std::size_t i = 0; i < host.size(); ++i) {
        if (host[i] == '.' ? IsLineBreak(url[i]) : url[i] != host[i]) return false;
    }
    url.remove_prefix(host.size());
    return ConsumePrefix(url, "/discovery/event") && HasNoLineBreak(url);
}
