#include "app/sites/YoutubeDownloader.h"

#include <boost/regex.hpp>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/SiteHosts.h"
#include "platform/text/Encoding.h"
#include "platform/text/Format.h"
#include "platform/vcl/SysUtils.h"

namespace {

// A matched text of the page as the program shows it: trimmed, from UTF-8. Entities and escapes
// stay as written.
std::wstring PageText(const boost::ssub_match& group) { return platform::Utf8ToWide(Trim(group.str())); }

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
    static const boost::regex patterns[] = {
        boost::regex("'VIDEO_TITLE': '(.*?[^\\\\])',", boost::regex::icase),
        boost::regex("<meta name=\"title\" content=\"([^\"]+)\">", boost::regex::icase),
        boost::regex("<title>(.+?)</title>", boost::regex::icase),
    };
    for (const boost::regex& pattern : patterns) {
        boost::smatch match;
        if (boost::regex_search(Page, match, pattern)) return PageText(match[1]);
    }
    return WideString(std::wstring());
}

WideString TYoutubeDownloader::GetDescription() {
    if (Page.empty()) LoadPage();
    static const boost::regex date("<span class=\"watch-video-date\">([^<]+)</span>", boost::regex::icase);
    static const boost::regex description("<meta name=\"description\" content=\"([^\"]+)\">");
    std::wstring text;
    boost::smatch match;
    if (boost::regex_search(Page, match, date)) text += L"追加日: " + PageText(match[1]) + L"\r\n";
    if (boost::regex_search(Page, match, description)) text += PageText(match[1]) + L"\r\n";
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
    Http.OnProgress = OnProgress;
    const bool completed = Http.GetToStream(MediaUrl, stream);
    Http.OnProgress = nullptr;
    CheckHttpStatus();
    return completed;
}

void TYoutubeDownloader::PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html) {
    static const boost::regex embed("<embed[^>]*src=\"http://[[:alnum:]]+\\." +
                                        sitehosts::EscapeDots(sitehosts::kYoutubeDomain) +
                                        "/v/([[:alnum:]\\-_]+)[^>]*>",
                                    boost::regex::icase);
    for (boost::sregex_iterator it(html.begin(), html.end(), embed), end; it != end; ++it) {
        urls.push_back(std::string("http://") + sitehosts::kYoutubeWatchHost + "/watch?v=" + (*it)[1].str());
    }
}
