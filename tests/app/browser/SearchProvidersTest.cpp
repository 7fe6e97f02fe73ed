/*
 * Checks the table of search providers and the URLs made from it. A provider is known by its index
 * in the table, so the order of the rows matters: the first test asks MakeSearchUrl for every
 * index from 0 to 6, and the second compares the rows and the clamping of an index.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/browser/SearchProviders.h"

namespace {

TEST(SearchProvidersTest, EachTemplateTakesTheEncodedText) {
    struct Case {
        int provider;
        std::wstring text;
        std::string url;
    };
    // A space becomes "+" and other special characters become percent-encoded UTF-8, so "a b&c"
    // gives "a+b%26c" and the "&" cannot start a new parameter. An empty text still gives a
    // complete URL.
    const Case cases[] = {
        {0, L"a b&c", "http://www.google.co.jp/search?hl=ja&q=a+b%26c&num=100"},
        {0, L"", "http://www.google.co.jp/search?hl=ja&q=&num=100"},
        {1, L"動画", "http://www.nicovideo.jp/search/%E5%8B%95%E7%94%BB"},
        {2, L"x", "http://live.nicovideo.jp/search/x?search_mode=onair&target=onair&sort=start&kind=content"},
        {3, L"x", "http://www.lumicast.tv/new/search?q=x"},
        {4, L"a b", "http://www.youtube.com/results?search_query=a+b"},
        {5, L"x", "http://vision.ameba.jp/search/keyword/new.do?keyword=x"},
        {6, L"x", "http://video.mixi.jp/search_video.pl?keyword=x&mode=search"},
        // The encoded text is not searched again for the placeholder.
        {1, L"<SearchText>", "http://www.nicovideo.jp/search/%3CSearchText%3E"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeSearchUrl(c.provider, c.text), c.url) << c.provider;
    }
}

TEST(SearchProvidersTest, TheTableNamesItemsIconsAndTheirSources) {
    const auto& providers = SearchProviders();
    const char* const items[] = {"miGoogle",  "miNicoVideo",   "miNicolive", "miLumicast",
                                 "miYoutube", "miAmebaVision", "miMixi"};
    const wchar_t* const ids[] = {L"Google",  L"Nicovideo",   L"Nicolive", L"Lumicast",
                                  L"Youtube", L"AmebaVision", L"Mixi"};
    const char* const sources[] = {"http://www.google.com/",
                                   "http://www.nicovideo.jp/",
                                   "http://live.nicovideo.jp/img/favicon.ico",
                                   "http://static.lumicast.tv/static/images/favicon.ico",
                                   "http://www.youtube.com/",
                                   "http://vision.ameba.jp/",
                                   "http://mixi.jp/"};
    // The arrays are indexed by the table's positions, so a provider added to the table needs a
    // value in each of them.
    for (std::size_t i = 0; i < providers.size(); ++i) {
        EXPECT_STREQ(providers[i].Item, items[i]);
        EXPECT_STREQ(providers[i].IconId, ids[i]);
        EXPECT_EQ(providers[i].IconSource, sources[i]);
    }
    // An index below the range gives the first provider and one above it the last, 6.
    EXPECT_EQ(ClampSearchProvider(-1), 0);
    EXPECT_EQ(ClampSearchProvider(9), 6);
    EXPECT_EQ(ClampSearchProvider(3), 3);
}

}  // namespace
