#include "app/sites/AmebaDownloader.h"

#include <algorithm>
#include <boost/regex.hpp>

#include "app/foundation/UrlEncoding.h"
#include "app/sites/SiteFileNames.h"
#include "common/SiteHosts.h"
#include "common/UrlCracker.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/SysUtils.h"

namespace {

constexpr auto npos = std::string::npos;

// The characters of a player's data in an embedding page: "[[:alnum:]./:_]", ASCII only.
bool IsPlayerDataChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '/' ||
           c == ':' || c == '_';
}

}  // namespace

TAmebaDecrypter::TAmebaDecrypter(const std::string& scrambled) {
    std::string plain;
    DescrambleQueryText(scrambled, plain);
    SplitDecryptedPairs(plain);
}

void TAmebaDecrypter::DescrambleQueryText(const std::string& scrambled, std::string& plain) {
    constexpr std::string_view key = sitehosts::kAmebaPlayerDataKey;
    static_assert(!key.empty() && key.find_first_not_of(Alphabet) == std::string_view::npos,
                  "every character of the key shifts by its place in the alphabet");
    const std::size_t size = Alphabet.size();
    plain.clear();
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        const std::size_t index = Alphabet.find(scrambled[i]);
        if (index == npos) {
            plain += scrambled[i];
            continue;
        }
        const std::size_t shift = Alphabet.find(key[i % key.size()]);
        plain += Alphabet[(index + size - shift) % size];
    }
}

void TAmebaDecrypter::SplitDecryptedPairs(const std::string& plain) {
    for (std::size_t start = 0; start < plain.size();) {
        std::size_t end = plain.find('/', start);
        if (end == npos) end = plain.size();
        if (end > start) {
            std::string value = plain.substr(start + 1, end - start - 1);
            std::replace(value.begin(), value.end(), ':', '/');
            switch (plain[start]) {
            case 'j': ThumbnailPath = std::move(value); break;
            case 'f': MoviePath = std::move(value); break;
            case 'm': MovieNumber = std::move(value); break;
            default: break;
            }
        }
        start = end + 1;
    }
}

std::string TAmebaDownloader::RegistrationPattern() {
    return "http://" + sitehosts::EscapeDots(sitehosts::kAmebaVisionHost) + "/watch\\.do.+";
}

void TAmebaDownloader::Prepare() {
    XmlDocument = platform::XmlDocument();
    Page.clear();
    const TUrlCracker<std::string> url(Url);
    static const boost::regex movie("movie=([0-9]+)");
    boost::smatch match;
    if (!boost::regex_search(url.ExtraInfo, match, movie)) throw ESiteDownloader("VideoIDを識別できません。");
    VideoId = AnsiString(match[1].str());
}

std::wstring TAmebaDownloader::ItemText(const wchar_t* name) const {
    return XmlDocument.documentElement().childNode(L"item").childNode(name).text();
}

void TAmebaDownloader::ApplyDecrypter(const std::string& scrambled) {
    const TAmebaDecrypter decrypter(scrambled);
    ThumbnailPath = AnsiString(decrypter.GetThumbnailPath());
    MoviePath = AnsiString(decrypter.GetMoviePath());
}

void TAmebaDownloader::FetchMovieDetail() {
    Http.SetReferer(AnsiString(Url));
    // The status does not matter: an answer that is no XML raises the parser's message.
    Http.Get(AnsiString(std::string("http://") + sitehosts::kAmebaVisionHost +
                        "/api/get/detailMoviePlayer.do?movie=" + VideoId));
    platform::LoadXmlOrRaise(XmlDocument, platform::Utf8ToWide(Http.GetResponseText()));
    if (Page.empty()) LoadPage();
    if (ItemText(L"title").empty()) throw ESiteDownloader("動画情報を取得できません。");
    const std::wstring playerId = ItemText(L"playerId");
    if (!playerId.empty()) ApplyDecrypter(platform::WideToUtf8(playerId));

    // The runs stop at the quote that ends the script's address; each opening holds quotes.
    static const boost::regex viewer(
        "<div id=\"viewer\">\\s*<script language=\"JavaScript\" type=\"text/JavaScript\" "
        "src=\"([^\"?]+)\\?([^\"]+)\">");
    boost::smatch match;
    if (!boost::regex_search(Page, match, viewer)) throw ESiteDownloader("動画情報を取得できません。");
    if (MoviePath.empty()) {
        ApplyDecrypter(GetQueryValue(match[2].str(), "id"));
        if (MoviePath.empty()) throw ESiteDownloader("動画URLを取得できません。");
    }
    if (ThumbnailPath.empty() && MoviePath.starts_with("flv")) {
        ThumbnailPath = AnsiString(SiteChangeFileExt("jpg" + MoviePath.substr(3), "_4.jpg"));
    }
    const TUrlCracker<AnsiString> script{AnsiString(match[1].str())};
    MovieUrl = AnsiString(script.Scheme + "://" + script.HostName + "/" + MoviePath);
    // The picture host is the script's host with "vi" for its first two characters.
    const std::string pictureHost = "vi" + (script.HostName.size() > 2 ? script.HostName.substr(2) : std::string());
    ThumbnailUrl = AnsiString(script.Scheme + "://" + pictureHost + "/" + ThumbnailPath);
}

WideString TAmebaDownloader::GetTitle() {
    if (!XmlDocument) FetchMovieDetail();
    return WideString(ItemText(L"title"));
}

WideString TAmebaDownloader::GetDescription() {
    if (!XmlDocument) FetchMovieDetail();
    // "ragistDatetime" is the element's name in the site's answer.
    return WideString(L"投稿日時: " + ItemText(L"ragistDatetime") + L"\r\n" +  //
                      L"再生時間: " + ItemText(L"playTimeSecond") + L"\r\n" +  //
                      L"\r\n" + ItemText(L"description"));
}

WideString TAmebaDownloader::GetExtension() { return WideString(std::wstring(L".flv")); }

bool TAmebaDownloader::DownloadThumbnail(TStream* stream) {
    if (!XmlDocument) FetchMovieDetail();
    Http.SetReferer(AnsiString(Url));
    // Whatever the server answers is what the page shows.
    if (!ThumbnailUrl.empty()) Http.GetToStream(ThumbnailUrl, stream);
    return true;
}

bool TAmebaDownloader::DownloadMovie(TStream* stream, std::wstring* /*note*/) {
    if (!XmlDocument) FetchMovieDetail();
    Http.SetReferer(AnsiString(Url));
    return TransferMedia(MovieUrl, stream);
}

void TAmebaDownloader::PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html) {
    // The players are script tags:
    // "<script[^>]*?src[[:space:]]*=[[:space:]]*"http://<embed host>/mcj.php\?.*?id=([[:alnum:]./:_]+)[^>]*>"
    // in any case, each match searched after the last one. A backtracking search of a page that
    // opens a player's data and never closes its tag tries every split of the data against the
    // rest of the page, so the match is found part by part, each part of the page read about
    // once:
    // - the player's address is the first one after "<script", before the tag's first ">"; the
    //   address found for one "<script" serves the next ones, until it lies behind them;
    // - the data follows the first "id=" after the address that a data character follows; the
    //   data is the whole run of such characters, and the match ends at the first ">" after it.
    //   Without such an "id=" or ">", no later tag can end a match either.
    static const boost::regex address(
        "src[[:space:]]*=[[:space:]]*\"http://" + sitehosts::EscapeDots(sitehosts::kAmebaEmbedHost) + "/mcj.php\\?",
        boost::regex::icase);
    constexpr std::string_view kOpening = "<script";
    constexpr std::string_view kData = "id=";
    const std::string lower = AnsiLowerCase(html);
    std::size_t addressStart = 0;
    std::size_t addressEnd = 0;
    bool addressKnown = false;
    for (std::size_t start = lower.find(kOpening); start != npos;) {
        const std::size_t inside = start + kOpening.size();
        const std::size_t tagEnd = html.find('>', inside);
        if (tagEnd == npos) return;
        if (!addressKnown || addressStart < inside) {
            boost::smatch match;
            if (!boost::regex_search(html.begin() + static_cast<std::ptrdiff_t>(inside), html.end(), match, address)) {
                return;
            }
            addressStart = static_cast<std::size_t>(match[0].first - html.begin());
            addressEnd = static_cast<std::size_t>(match[0].second - html.begin());
            addressKnown = true;
        }
        if (addressStart >= tagEnd) {
            start = lower.find(kOpening, tagEnd + 1);
            continue;
        }
        std::size_t data = lower.find(kData, addressEnd);
        while (data != npos && !(data + kData.size() < html.size() && IsPlayerDataChar(html[data + kData.size()]))) {
            data = lower.find(kData, data + 1);
        }
        if (data == npos) return;
        const std::size_t dataStart = data + kData.size();
        std::size_t dataEnd = dataStart;
        while (dataEnd < html.size() && IsPlayerDataChar(html[dataEnd])) ++dataEnd;
        const std::size_t end = html.find('>', dataEnd);
        if (end == npos) return;
        const TAmebaDecrypter decrypter(html.substr(dataStart, dataEnd - dataStart));
        urls.push_back(std::string("http://") + sitehosts::kAmebaVisionHost +
                       "/watch.do?movie=" + decrypter.GetMovieNumber());
        start = lower.find(kOpening, end + 1);
    }
}
