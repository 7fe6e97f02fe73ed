/*
 * Keeps the table of search sites and builds search addresses from it. Callers pick a row by its
 * index; MakeSearchUrl copies that row's template and puts the encoded text in it, leaving the
 * shared table unchanged. It does not clamp the index itself, so a number that may lie outside the
 * table needs ClampSearchProvider first.
 */
#include "app/browser/SearchProviders.h"

#include <algorithm>

#include "app/foundation/UrlEncoding.h"
#include "common/SiteHosts.h"
#include "platform/text/Encoding.h"
#include "platform/text/Replace.h"

namespace {

std::string Http(const char* host, const char* path) { return std::string("http://") + host + path; }

}  // namespace

const std::array<TSearchProvider, kSearchProviderCount>& SearchProviders() {
    using namespace sitehosts;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Reordering the rows changes what a stored index selects.
    static const std::array<TSearchProvider, kSearchProviderCount> providers{{
        {"miGoogle", "Google", L"Google", Http(kGoogleSearchHost, "/search?hl=ja&q=<SearchText>&num=100"),
         Http(kGoogleHost, "/")},
        {"miNicoVideo", "ニコニコ動画", L"Nicovideo", Http(kNicoVideoHost, "/search/<SearchText>"),
         Http(kNicoVideoHost, "/")},
        {"miNicolive", "ニコニコ生放送", L"Nicolive",
         Http(kNicoLiveHost, "/search/<SearchText>?search_mode=onair&target=onair&sort=start&kind=content"),
         Http(kNicoLiveHost, "/img/favicon.ico")},
        {"miLumicast", "Lumicast", L"Lumicast", Http(kLumicastWebHost, "/new/search?q=<SearchText>"),
         Http(kLumicastStaticHost, "/static/images/favicon.ico")},
        {"miYoutube", "YouTube", L"Youtube", Http(kYoutubeWatchHost, "/results?search_query=<SearchText>"),
         Http(kYoutubeWatchHost, "/")},
        {"miAmebaVision", "Ameba Vision", L"AmebaVision",
         Http(kAmebaVisionHost, "/search/keyword/new.do?keyword=<SearchText>"), Http(kAmebaVisionHost, "/")},
        {"miMixi", "mixi", L"Mixi", Http(kMixiVideoHost, "/search_video.pl?keyword=<SearchText>&mode=search"),
         Http(kMixiHost, "/")},
    }};
    return providers;
}

int ClampSearchProvider(int provider) { return std::clamp(provider, 0, kSearchProviderCount - 1); }

std::string MakeSearchUrl(int provider, const std::wstring& text) {
    std::string encoded;
    // Encoded before it goes in, so that an "&" in the text cannot start a new parameter.
    UrlEncode(platform::WideToUtf8(text), encoded);
    // For an index outside the table at() throws std::out_of_range; the cast makes a negative one
    // huge.
    std::string url = SearchProviders().at(static_cast<std::size_t>(provider)).Template;
    platform::ReplaceAll<char>(url, "<SearchText>", encoded);
    return url;
}
