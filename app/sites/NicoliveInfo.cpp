#include "app/sites/NicoliveInfo.h"

#include <boost/regex.hpp>

#include "app/foundation/HtmlElementHelpers.h"
#include "common/SiteHosts.h"

std::string TNicoliveInfo::RegistrationPattern() {
    return "^http://" + std::string(sitehosts::kNicoLiveHost) + "/watch/.+$";
}

void TNicoliveInfo::Prepare() {
    LoadPage();
    if (CreateHtmlDocumentFromText(Page, &PageDocument) != HtmlDocumentResult::Success) {
        throw ESiteDownloader("Could not create HTMLDocument.");
    }
}

WideString TNicoliveInfo::GetTitle() {
    if (!PageDocument) return WideString(std::wstring(L"ニコニコ生放送"));
    return WideString(PageDocument->title());
}

WideString TNicoliveInfo::GetDescription() {
    if (!PageDocument) return WideString(std::wstring());
    const TComInterface<IHTMLElement> body = PageDocument->body();
    if (!body) return WideString(std::wstring());
    TComInterface<IHTMLElement> description;
    if (!FindElementById(body, L"stream_description", description)) {
        FindElementByTagAndClass(body, L"DIV", L"infobox", description);
    }
    return WideString(GetElementInnerText(description));
}

WideString TNicoliveInfo::GetExtension() { return WideString(std::wstring()); }

bool TNicoliveInfo::DownloadThumbnail(TStream* stream) {
    // The dots match any character, as the site's pattern has it. Each run of digits is followed
    // by single characters only, so a page costs time linear in its length.
    static const boost::regex icon("http://" + std::string(sitehosts::kNicoCommunityIconHost) +
                                   "/community/co\\d+.jpg\\?\\d*");
    boost::smatch match;
    if (!boost::regex_search(Page, match, icon) || match.length(0) == 0) return false;
    // The referrer stays the page, as LoadPage set it.
    Http.GetToStream(AnsiString(match.str(0)), stream);
    return Http.GetStatusCode() == 200;
}

bool TNicoliveInfo::DownloadMovie(TStream* /*stream*/, std::wstring* /*note*/) { return false; }
