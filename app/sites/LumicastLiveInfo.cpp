#include "app/sites/LumicastLiveInfo.h"

#include <boost/regex.hpp>
#include <optional>
#include <string_view>

#include "common/SiteHosts.h"
#include "platform/text/Encoding.h"
#include "platform/text/Replace.h"

namespace {

constexpr auto npos = std::string_view::npos;

// The first match of `<meta[^>]*name="description"[^>]*content="([^"]+)"[^>]*/>`, found part by
// part, since a backtracking search of a page of unclosed meta tags tries every pair of their
// attributes. Name and "content=" lie before the tag's first ">"; the greedy runs try the tag's
// last "content=" after its first name first. The value runs to the next quote (also past the
// ">"), and the first ">" after that quote must follow a "/". Every "<meta" before the same ">"
// has the same candidates or fewer, so the search goes on after it.
std::optional<std::string_view> DescriptionContent(std::string_view page) {
    constexpr std::string_view kOpening = "<meta";
    constexpr std::string_view kName = "name=\"description\"";
    constexpr std::string_view kContent = "content=\"";
    for (std::size_t start = page.find(kOpening); start != npos;) {
        const std::size_t tagEnd = page.find('>', start + kOpening.size());
        if (tagEnd == npos) return std::nullopt;
        const std::string_view tag = page.substr(0, tagEnd);
        const std::size_t name = tag.find(kName, start + kOpening.size());
        if (name != npos) {
            const std::size_t after = name + kName.size();
            const std::string_view rest = tag.substr(after);
            for (std::size_t content = rest.rfind(kContent); content != npos;
                 content = content == 0 ? npos : rest.rfind(kContent, content - 1)) {
                const std::size_t value = after + content + kContent.size();
                const std::size_t quote = page.find('"', value);
                if (quote == npos || quote == value) continue;
                // Only the tag's last value can end behind its ">".
                const std::size_t close = quote < tagEnd ? tagEnd : page.find('>', quote);
                if (close != npos && close >= quote + 2 && page[close - 1] == '/') {
                    return page.substr(value, quote - value);
                }
            }
        }
        start = page.find(kOpening, tagEnd + 1);
    }
    return std::nullopt;
}

}  // namespace

std::string TLumicastLiveInfo::RegistrationPattern() {
    return "^http://" + std::string(sitehosts::kLumicastWebHost) + "/.+$";
}

void TLumicastLiveInfo::Prepare() {
    LoadPage();
    if (Page.find("lumicast.vars.contentType=\"channel\"") == npos) {
        throw ESiteDownloader("This URL is not Lumicast channel.");
    }
}

WideString TLumicastLiveInfo::GetTitle() { return WideString(std::wstring(L"LUMICAST LIVE")); }

WideString TLumicastLiveInfo::GetDescription() {
    const auto content = DescriptionContent(Page);
    return WideString(content ? platform::Utf8ToWide(*content) : std::wstring());
}

WideString TLumicastLiveInfo::GetExtension() { return WideString(std::wstring()); }

bool TLumicastLiveInfo::DownloadThumbnail(TStream* stream) {
    // "lumicast.vars.liveThumbnailUrl="(.+?)";" (its dots match any character, as the site's
    // pattern has it), found part by part: the opening has a fixed length, and the address runs
    // to the first "\";" after at least one character. Without one after the first opening,
    // there is none after a later one either; a backtracking search would read the rest of the
    // page from every opening.
    static const boost::regex opening("lumicast.vars.liveThumbnailUrl=\"");
    boost::smatch match;
    if (!boost::regex_search(Page, match, opening)) return false;
    const std::size_t address = static_cast<std::size_t>(match[0].second - Page.begin());
    const std::size_t end = Page.find("\";", address + 1);
    if (end == npos) return false;
    std::string url = Page.substr(address, end - address);
    // The page writes it as a script string.
    platform::ReplaceAll<char>(url, "\\/", "/");
    // The referrer stays the page, as LoadPage set it.
    Http.GetToStream(AnsiString(url), stream);
    return Http.GetStatusCode() == 200;
}

bool TLumicastLiveInfo::DownloadMovie(TStream* /*stream*/, std::wstring* /*note*/) { return false; }
