#include "app/sites/YoutubeDownloader.h"

#include <boost/regex.hpp>
#include <optional>
#include <string_view>

#include "app/foundation/ConfigManager.h"
#include "common/SiteHosts.h"
#include "platform/text/Encoding.h"
#include "platform/text/Format.h"
#include "platform/vcl/SysUtils.h"

namespace {

constexpr auto npos = std::string_view::npos;

// A matched text of the page as the program shows it: trimmed, from UTF-8. Entities and escapes
// stay as written.
std::wstring PageText(std::string_view text) { return platform::Utf8ToWide(Trim(text)); }

// The two title patterns that end in a lazy ".*?" or ".+?" are found by searching for their
// parts: a backtracking search would scan to the end of the page from every start, and a page
// that repeats the start without the end would cost time growing with its square. Only the
// first start needs trying, since a later one can end only where the first could. `lower` is the
// page with its ASCII letters in lower case, which keeps every position.

// "'VIDEO_TITLE': '(.*?[^\\])'," in any case: up to the first "'," after at least one character,
// where the character before it is no backslash.
std::optional<std::string_view> ScriptTitle(std::string_view page, std::string_view lower) {
    constexpr std::string_view kStart = "'video_title': '";
    const std::size_t start = lower.find(kStart);
    if (start == npos) return std::nullopt;
    const std::size_t text = start + kStart.size();
    std::size_t end = page.find("',", text + 1);
    while (end != npos && page[end - 1] == '\\') end = page.find("',", end + 1);
    if (end == npos) return std::nullopt;
    return page.substr(text, end - text);
}

// "<title>(.+?)</title>" in any case.
std::optional<std::string_view> TitleElement(std::string_view page, std::string_view lower) {
    constexpr std::string_view kStart = "<title>";
    const std::size_t start = lower.find(kStart);
    if (start == npos) return std::nullopt;
    const std::size_t text = start + kStart.size();
    const std::size_t end = lower.find("</title>", text + 1);
    if (end == npos) return std::nullopt;
    return page.substr(text, end - text);
}

}  // namespace

std::string TYoutubeDownloader::RegistrationPattern() {
    return "https?://[[:alnum:]]+\\." + sitehosts::EscapeDots(sitehosts::kYoutubeDomain) + "/watch\\?.+";
}

void TYoutubeDownloader::LoadConfig() { DownloadHQMovie = GetConfigManager()->Config.Youtube.DownloadHQMovie; }

void TYoutubeDownloader::Prepare() {
    Page.clear();
    static const boost::regex id("/watch\\?v=([[:alnum:]\\-_]+)");
    boost::smatch match;
    if (!boost::regex_search(Url, match, id)) throw ESiteDownloader("VideoIDを識別できません。");
    VideoId = AnsiString(match[1].str());
}

WideString TYoutubeDownloader::GetTitle() {
    if (Page.empty()) LoadPage();
    // A run of anything but a quote cannot be backtracked into beyond its own length.
    static const boost::regex metaTitle("<meta name=\"title\" content=\"([^\"]+)\">", boost::regex::icase);
    const std::string lower = AnsiLowerCase(Page);
    if (const auto title = ScriptTitle(Page, lower)) return PageText(*title);
    boost::smatch match;
    if (boost::regex_search(Page, match, metaTitle)) return PageText(match[1].str());
    if (const auto title = TitleElement(Page, lower)) return PageText(*title);
    return WideString(std::wstring());
}

WideString TYoutubeDownloader::GetDescription() {
    if (Page.empty()) LoadPage();
    // Runs of anything but "<" or a quote: no backtracking beyond their own length.
    static const boost::regex date("<span class=\"watch-video-date\">([^<]+)</span>", boost::regex::icase);
    static const boost::regex description("<meta name=\"description\" content=\"([^\"]+)\">");
    std::wstring text;
    boost::smatch match;
    if (boost::regex_search(Page, match, date)) text += L"追加日: " + PageText(match[1].str()) + L"\r\n";
    if (boost::regex_search(Page, match, description)) text += PageText(match[1].str()) + L"\r\n";
    return WideString(text);
}

bool TYoutubeDownloader::DownloadThumbnail(TStream* stream) {
    const std::string image =
        std::string("http://") + sitehosts::kYoutubeThumbnailHost + platform::Format("/vi/%s/default.jpg", VideoId);
    Http.SetReferer(AnsiString(Url));
    // Whatever the server answers is what the page shows.
    Http.GetToStream(AnsiString(image), stream);
    return true;
}

WideString TYoutubeDownloader::GetExtension() {
    if (MediaUrl.empty()) SelectVideoStream();
    Http.Head(MediaUrl);
    const AnsiString contentType = Http.GetContentType();
    if (!contentType.empty()) {
        const AnsiString extension = ContentTypeToExtension(contentType);
        if (!extension.empty()) return WideString(platform::Utf8ToWide(extension));
    }
    return WideString(std::wstring(L".flv"));
}

bool TYoutubeDownloader::DownloadMovie(TStream* stream, std::wstring* /*note*/) {
    if (MediaUrl.empty()) SelectVideoStream();
    Http.SetReferer(AnsiString(Url));
    return TransferMedia(MediaUrl, stream);
}

void TYoutubeDownloader::PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html) {
    // "<embed[^>]*src=\"http://[[:alnum:]]+\.<domain>/v/([[:alnum:]\-_]+)[^>]*>" in any case, tag by
    // tag: its "[^>]*" takes the last player address of the tag, and the next match starts after
    // the tag's ">". Searching each tag once, from its first "<embed", finds the same players
    // without trying every "<embed" of a tag that has none to the end of the page.
    static const boost::regex player(
        "src=\"http://[[:alnum:]]+\\." + sitehosts::EscapeDots(sitehosts::kYoutubeDomain) + "/v/([[:alnum:]\\-_]+)",
        boost::regex::icase);
    const std::string lower = AnsiLowerCase(html);
    for (std::size_t start = lower.find("<embed"); start != npos; start = lower.find("<embed", start)) {
        const std::size_t end = html.find('>', start);
        if (end == npos) return;
        std::string id;
        for (boost::sregex_iterator it(html.begin() + static_cast<std::ptrdiff_t>(start) + 6,
                                       html.begin() + static_cast<std::ptrdiff_t>(end), player),
             last;
             it != last; ++it) {
            id = (*it)[1].str();
        }
        if (!id.empty()) urls.push_back(std::string("http://") + sitehosts::kYoutubeWatchHost + "/watch?v=" + id);
        start = end + 1;
    }
}
