#include "app/sites/MixiDownloader.h"

#include <boost/regex.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "app/sites/LoginRequests.h"
#include "common/SiteHosts.h"
#include "platform/text/Encoding.h"
#include "platform/text/Replace.h"

namespace {

constexpr auto npos = std::string_view::npos;

// The log-in form that the site shows in place of a page, and the one its log-in reply holds
// when it refused the account.
constexpr std::string_view kLoginForm = "<form action=\"/login.pl\" method=\"post\" name=\"login_form\">";
constexpr std::string_view kLoginFormAgain = "<form action=login.pl method=post>";

// The first match of "<td[^>]*>([^<>]+?)&nbsp;([^<>]+?)</td>", found part by part: a
// backtracking search of a cell holding many "&nbsp;" without its "</td>" tries every pair of
// them. A cell's text runs from the first ">" after "<td" to the next "<" or ">", and "</td>"
// must stand there; the first "&nbsp;" inside with text on both sides divides it. Every "<td"
// before that ">" gives the same cell, so the search goes on after it, and a page costs time
// linear in its length.
std::optional<std::pair<std::string_view, std::string_view>> PublicationDate(std::string_view page) {
    constexpr std::string_view kOpening = "<td";
    constexpr std::string_view kSpace = "&nbsp;";
    constexpr std::string_view kClosing = "</td>";
    for (std::size_t start = page.find(kOpening); start != npos;) {
        const std::size_t tagEnd = page.find('>', start + kOpening.size());
        if (tagEnd == npos) return std::nullopt;
        const std::size_t text = tagEnd + 1;
        const std::size_t textEnd = std::min(page.find_first_of("<>", text), page.size());
        const std::string_view cell = page.substr(text, textEnd - text);
        const std::size_t space = cell.find(kSpace, 1);
        if (page.substr(textEnd, kClosing.size()) == kClosing && space != npos && space + kSpace.size() < cell.size()) {
            return std::pair(cell.substr(0, space), cell.substr(space + kSpace.size()));
        }
        start = page.find(kOpening, text);
    }
    return std::nullopt;
}

}  // namespace

std::string TMixiDownloader::RegistrationPattern() {
    return "http://" + sitehosts::EscapeDots(sitehosts::kMixiVideoHost) + "/view_video\\.pl.+";
}

void TMixiDownloader::Prepare() { Page.clear(); }

void TMixiDownloader::LoadPageWithLogin() {
    if (Page.empty()) LoadPage();
    if (Page.find(kLoginForm) == npos) return;
    // Also without an account: the site decides.
    if (TryLogin() && !UserName.empty()) {
        LoadPage();
        return;
    }
    throw ESiteDownloaderAccountInformationNeeded("Mixi", "ログイン情報が必要です。");
}

bool TMixiDownloader::TryLogin() {
    Http.SetReferer(AnsiString(Url));
    const TLoginRequest request = MixiLoginRequest(UserName, Password);
    Http.Post(request.Url, request.Body);
    // Whatever the status: the reply's text alone tells.
    return Http.GetResponseText().find(kLoginFormAgain) == npos;
}

WideString TMixiDownloader::GetTitle() {
    LoadPageWithLogin();
    // A run of anything but "<" and ">": no backtracking beyond its own length.
    static const boost::regex title("<title>([^<>]+)</title>");
    boost::smatch match;
    if (!boost::regex_search(Page, match, title)) return WideString(std::wstring());
    std::string text = match[1].str();
    constexpr std::string_view kMark = "[mixi] ";
    if (const std::size_t mark = text.find(kMark); mark != npos) text.erase(mark, kMark.size());
    return WideString(platform::Utf8ToWide(text));
}

WideString TMixiDownloader::GetDescription() {
    LoadPageWithLogin();
    // Every run of the body's pattern ends at a ">" (or at its lazy closing), and each of its
    // openings "<tr>" holds one, so no run reaches beyond the next opening.
    static const boost::regex body(
        "<tr>[[:space:]]*<td[^>]*><span[^>]*>説明</span></td>[[:space:]]*</tr>[[:space:]]*<tr>[[:space:]]*<td[^>]*>"
        "(.+?)</td>[[:space:]]*</tr>");
    // Quotes end the runs of the playing time.
    static const boost::regex playingTime("time[[:space:]]*:[[:space:]]*'([^']+)'");
    std::wstring bodyText;
    boost::smatch match;
    if (boost::regex_search(Page, match, body)) {
        std::string text = match[1].str();
        std::erase(text, '\n');
        platform::ReplaceAll<char>(text, "<br />", "\r\n");
        bodyText = platform::Utf8ToWide(text);
    }
    std::wstring date;
    if (const auto found = PublicationDate(Page)) {
        date = platform::Utf8ToWide(found->first) + L" " + platform::Utf8ToWide(found->second);
    }
    std::wstring time;
    if (boost::regex_search(Page, match, playingTime)) time = platform::Utf8ToWide(match[1].str());

    std::wstring description;
    if (!time.empty()) description += L"再生時間: " + time + L"\r\n";
    if (!date.empty()) description += L"公開日時: " + date + L"\r\n";
    if (!bodyText.empty()) description += L"\r\n" + bodyText;
    return WideString(description);
}

WideString TMixiDownloader::GetExtension() { return WideString(std::wstring(L".flv")); }

bool TMixiDownloader::DownloadThumbnail(TStream* stream) {
    LoadPageWithLogin();
    // The address is a run of anything but a quote; only its end can give ".jpg'".
    static const boost::regex thumbnail("thumb[[:space:]]+:[[:space:]]+'([^']+?\\.jpg)'");
    boost::smatch match;
    if (!boost::regex_search(Page, match, thumbnail)) return false;
    Http.SetReferer(AnsiString(Url));
    // Whatever the server answers is what the page shows.
    Http.GetToStream(AnsiString(match[1].str()), stream);
    return true;
}

bool TMixiDownloader::DownloadMovie(TStream* stream, std::wstring* /*note*/) {
    LoadPageWithLogin();
    static const boost::regex media("video[[:space:]]+:[[:space:]]+'([^']+?\\.flv)'");
    boost::smatch match;
    if (!boost::regex_search(Page, match, media)) return false;
    Http.SetReferer(AnsiString(Url));
    return TransferMedia(AnsiString(match[1].str()), stream);
}

void TMixiDownloader::PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html) {
    // The lazy link ends at the first quote after it, and every opening holds a quote: at most
    // the last opening reads on to the end of the page.
    static const boost::regex permalink("permalink[[:space:]]*:[[:space:]]*'(http://" +
                                            sitehosts::EscapeDots(sitehosts::kMixiVideoHost) + "/view_video\\.pl.+?)'",
                                        boost::regex::icase);
    for (boost::sregex_iterator it(html.begin(), html.end(), permalink), end; it != end; ++it) {
        urls.push_back((*it)[1].str());
    }
}
