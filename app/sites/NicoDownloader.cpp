#include "app/sites/NicoDownloader.h"

#include <boost/regex.hpp>
#include <string_view>

#include "app/foundation/UrlEncoding.h"
#include "app/sites/LoginRequests.h"
#include "common/SiteHosts.h"
#include "common/UrlCracker.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/SysUtils.h"

namespace {

constexpr auto npos = std::string::npos;

std::string MainHostUrl(std::string_view path) {
    return std::string("http://") + sitehosts::kNicoVideoHost + std::string(path);
}

// Whether `text` occurs in `url` after its first character.
bool HasAfterStart(const std::string& url, const char* text) {
    const std::size_t found = url.find(text);
    return found != npos && found > 0;
}

}  // namespace

void NicoLogin(const AnsiString& mail, const AnsiString& password) {
    THttp http;
    const TLoginRequest request = NicoLoginRequest(mail, password);
    http.Post(request.Url, request.Body);
    if (http.GetResponseText().find("入力したメールアドレスまたはパスワードが間違っています") != npos) {
        throw ELoginError("ニコニコ動画にログインできません。");
    }
}

std::string TNicoDownloader::RegistrationPattern() {
    return "http://" + sitehosts::EscapeDots(sitehosts::kNicoVideoHost) + "/watch/.+";
}

void TNicoDownloader::Prepare() {
    ThumbInfo = platform::XmlDocument();
    Page.clear();
    ResolveRedirect();
    static const boost::regex id("/watch/([^?]+)");
    const std::string path = TUrlCracker<std::string>(Url).UrlPath;
    boost::smatch match;
    if (!boost::regex_search(path, match, id)) throw ESiteDownloader("VideoIDを識別できません。");
    VideoId = AnsiString(match[1].str());
    VideoIdPrefix = AnsiString(VideoId.substr(0, 2));
}

void TNicoDownloader::ResolveRedirect() {
    // A client of its own: a cancel of the downloader does not reach this request.
    THttp http;
    http.FollowRedirects = false;
    http.Head(AnsiString(Url));
    const AnsiString location = http.GetLocation();
    switch (http.GetStatusCode()) {
    case 301:
    case 302:
    case 303:
    case 307:
        if (!location.empty()) Url = location;
        break;
    default: break;
    }
}

void TNicoDownloader::FetchThumbInfo() {
    Http.SetReferer(AnsiString(Url));
    Http.Get(AnsiString(MainHostUrl("/api/getthumbinfo/" + VideoId)));
    platform::LoadXmlOrRaise(ThumbInfo, platform::Utf8ToWide(Http.GetResponseText()));
    const std::wstring status = ThumbInfo.documentElement().getAttribute(L"status").value_or(std::wstring());
    if (!SameText(platform::WideToUtf8(status), "ok")) throw ESiteDownloader("動画情報を取得できません。");
}

std::wstring TNicoDownloader::ThumbText(const wchar_t* name) {
    if (!ThumbInfo) FetchThumbInfo();
    return ThumbInfo.documentElement().childNode(L"thumb").childNode(name).text();
}

WideString TNicoDownloader::GetTitle() { return WideString(ThumbText(L"title")); }

WideString TNicoDownloader::GetDescription() {
    const std::wstring description = ThumbText(L"description");
    return WideString(L"URL: " + ThumbText(L"watch_url") + L"\r\n" +      //
                      L"再生: " + ThumbText(L"view_counter") + L"\r\n" +  //
                      L"コメント: " + ThumbText(L"comment_num") + L"\r\n" + L"マイリスト: " +
                      ThumbText(L"mylist_counter") + L"\r\n" + L"投稿日時: " + ThumbText(L"first_retrieve") +
                      L"\r\n" +  //
                      L"\r\n" + description);
}

bool TNicoDownloader::DownloadThumbnail(TStream* stream) {
    const std::wstring thumbnail = ThumbText(L"thumbnail_url");
    if (thumbnail.empty()) return false;
    Http.SetReferer(AnsiString(Url));
    // Whatever the server answers is what the page shows.
    Http.GetToStream(AnsiString(platform::WideToUtf8(thumbnail)), stream);
    return true;
}

void TNicoDownloader::FetchFlvInfo() {
    if (!FlvInfo.empty() && !MediaUrl.empty()) return;
    if (!UserName.empty() && !Password.empty()) NicoLogin(UserName, Password);
    // The watch page sets the cookie that the media host asks for; its text is not needed.
    Http.Get(AnsiString(MainHostUrl("/watch/" + VideoId)));
    Http.Get(AnsiString(MainHostUrl("/api/getflv?v=" + VideoId + "&as3=1")));
    FlvInfo = Http.GetResponseText();
    MediaUrl = GetQueryValue(FlvInfo, AnsiString("url"));
    if (MediaUrl.empty()) {
        throw ESiteDownloader(
            "ダウンロードファイルの情報を取得できません。\nニコニコ動画にログインしていない場合はログインして下さい。");
    }
    MediaUrl = UrlDecode(MediaUrl);
}

WideString TNicoDownloader::GetExtension() {
    FetchFlvInfo();
    if (HasAfterStart(MediaUrl, "m=")) return WideString(std::wstring(L".mp4"));
    if (HasAfterStart(MediaUrl, "s=")) return WideString(std::wstring(L".swf"));
    if (HasAfterStart(MediaUrl, "v=")) return WideString(std::wstring(L".flv"));
    return WideString(std::wstring(VideoIdPrefix == "nm" ? L".swf" : L".flv"));
}

bool TNicoDownloader::DownloadMovie(TStream* stream, std::wstring* note) {
    FetchFlvInfo();
    Http.SetReferer(
        AnsiString(std::string("http://") + sitehosts::kNicoResourceHost + "/swf/player/nicoplayer.swf?ts=1291995660"));
    if (MediaUrl.find("low") != npos && note != nullptr) *note = L"エコノミー";
    return TransferMedia(MediaUrl, stream);
}

void TNicoDownloader::PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html) {
    // The players are script tags: "<script[^<>]*?src[[:space:]]*=[[:space:]]*"http://<embed
    // host>//?thumb_watch/([[:alnum:]]+).*?"[^>]*>" in any case, each match searched after the
    // last one. Found part by part, so that a page cannot make the search backtrack: the address
    // is looked for only inside the tag (up to its first "<" or ">"), from its "<script" found
    // first; the match then ends at the first ">" after the first quote after the id. Without
    // such a quote and ">", no later tag can end a match either.
    static const boost::regex player("src[[:space:]]*=[[:space:]]*\"http://" +
                                         sitehosts::EscapeDots(sitehosts::kNicoEmbedHost) +
                                         "//?thumb_watch/([[:alnum:]]+)",
                                     boost::regex::icase);
    constexpr std::string_view kOpening = "<script";
    const std::string lower = AnsiLowerCase(html);
    for (std::size_t start = lower.find(kOpening); start != npos; start = lower.find(kOpening, start)) {
        const std::size_t inside = start + kOpening.size();
        std::size_t tagEnd = html.find_first_of("<>", inside);
        if (tagEnd == npos) tagEnd = html.size();
        boost::smatch match;
        const auto from = html.begin() + static_cast<std::ptrdiff_t>(inside);
        const auto to = html.begin() + static_cast<std::ptrdiff_t>(tagEnd);
        if (!boost::regex_search(from, to, match, player)) {
            start = inside;
            continue;
        }
        const std::size_t quote = html.find('"', static_cast<std::size_t>(match[1].second - html.begin()));
        if (quote == npos) return;
        const std::size_t end = html.find('>', quote);
        if (end == npos) return;
        urls.push_back(MainHostUrl("/watch/" + match[1].str()));
        start = end + 1;
    }
}
