#include "app/sites/YourFileHostDownloader.h"

#include <boost/regex.hpp>

#include "app/foundation/UrlEncoding.h"
#include "app/sites/SiteFileNames.h"
#include "common/SiteHosts.h"
#include "platform/text/Encoding.h"

std::string TYourFileHostDownloader::RegistrationPattern() {
    return "http://[[:alnum:]]+\\." + sitehosts::EscapeDots(sitehosts::kYourFileHostDomain) + "/media.php.+";
}

void TYourFileHostDownloader::Prepare() {
    Page.clear();
    VideoConfig.clear();
    // The first "file=" anywhere in the URL, also at the end of a longer name.
    static const boost::regex file("file=([^&]+)");
    boost::smatch match;
    if (!boost::regex_search(Url, match, file)) throw ESiteDownloader("ファイル名を識別出来ません。");
    MediaFileName = AnsiString(match[1].str());
}

WideString TYourFileHostDownloader::GetExtension() {
    const std::string extension = SiteFileExt(MediaFileName);
    return WideString(extension.empty() ? std::wstring(L".flv") : platform::Utf8ToWide(extension));
}

WideString TYourFileHostDownloader::GetTitle() {
    if (Page.empty()) LoadPage();
    // A run of anything but "<" at a literal opening: no backtracking beyond its own length.
    static const boost::regex title("Description: ([^<]+)");
    boost::smatch match;
    if (!boost::regex_search(Page, match, title)) throw ESiteDownloader("動画情報を取得できません。");
    return WideString(platform::Utf8ToWide(match[1].str()));
}

WideString TYourFileHostDownloader::GetDescription() { return WideString(std::wstring()); }

void TYourFileHostDownloader::FetchVideoConfig() {
    if (Page.empty()) LoadPage();
    // The value is a run of anything but a quote; white-space runs end where the next word starts.
    static const boost::regex movie("<param[[:space:]]+name=\"movie\"[[:space:]]+value=\"([^\"]+)\"[[:space:]]+/>");
    boost::smatch match;
    if (!boost::regex_search(Page, match, movie)) throw ESiteDownloader("動画情報を取得できません。");
    const std::string player = match[1].str();
    Http.SetReferer(AnsiString(player));
    Http.Get(AnsiString(UrlDecode(GetQueryValue(player, "video"))));
    CheckHttpStatus();
    VideoConfig = Http.GetResponseText();
}

bool TYourFileHostDownloader::DownloadThumbnail(TStream* stream) {
    if (VideoConfig.empty()) FetchVideoConfig();
    Http.GetToStream(AnsiString(UrlDecode(GetQueryValue(VideoConfig, AnsiString("photo")))), stream);
    CheckHttpStatus();
    return true;
}

bool TYourFileHostDownloader::DownloadMovie(TStream* stream, std::wstring* /*note*/) {
    if (Page.empty()) LoadPage();
    if (VideoConfig.empty()) FetchVideoConfig();
    return TransferMedia(UrlDecode(GetQueryValue(VideoConfig, AnsiString("video_id"))), stream);
}
