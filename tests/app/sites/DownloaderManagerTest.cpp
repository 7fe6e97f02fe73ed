/*
 * Checks how the registry turns a URL into a site's downloader and a page into the list of its
 * embedded movies. Registrations put a pattern, a factory and a priority into one shared,
 * reference-counted registry; a look-up matches the whole URL and takes the greatest priority,
 * while a page scan goes through the sites in registration order. TSiteRegistrations enters the
 * program's eight sites for as long as it lives, whereas the tests of the rules themselves enter
 * patterns of their own. Those count entries and references exactly, so they need a registry in
 * which nothing else is registered.
 */
#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <thread>

#include "app/sites/DownloaderManager.h"
#include "app/sites/SiteRegistrations.h"
#include "tests/app/sites/AmebaSite.h"
#include "tests/app/sites/SiteTestHelpers.h"

namespace {

// A second class, which registers apart from the first.
class TOtherNeutralDownloader : public TNeutralDownloader {};

// The site of the program's class that the registry hands a URL to, or "" for none.
std::string SiteOf(const std::string& url) {
    TDownloaderManagerReference registry;
    const std::unique_ptr<TSiteDownloader> downloader = registry->CreateDownloader(url);
    TSiteDownloader* site = downloader.get();
    if (dynamic_cast<TAmebaDownloader*>(site)) return "Ameba";
    if (dynamic_cast<TMixiDownloader*>(site)) return "mixi";
    if (dynamic_cast<TNicoDownloader*>(site)) return "niconico";
    if (dynamic_cast<TNicoliveInfo*>(site)) return "niconico-live";
    if (dynamic_cast<TLumicastDownloader*>(site)) return "Lumicast";
    if (dynamic_cast<TLumicastLiveInfo*>(site)) return "Lumicast-live";
    if (dynamic_cast<TYourFileHostDownloader*>(site)) return "YourFileHost";
    if (dynamic_cast<TYoutubeDownloader*>(site)) return "YouTube";
    return site ? "?" : "";
}

struct RegistryCase {
    const char* url;
    const char* site;  // "" when no site may take it
};

class DownloaderRegistryTest : public ::testing::TestWithParam<RegistryCase> {
protected:
    // GoogleTest builds a new fixture for each case, so the sites are registered before the body
    // runs and released after it.
    TSiteRegistrations sites;
};

// A URL may match two patterns: /recorded/80312 fits both Lumicast rows and goes to the one at
// 0x1000, whereas /recorded/ with nothing behind it fails that row's .+ and falls to the live row
// at 0x900.
TEST_P(DownloaderRegistryTest, TheWholeUrlPicksItsSite) {
    const RegistryCase& c = GetParam();
    EXPECT_EQ(SiteOf(c.url), c.site) << c.url;
    TDownloaderManagerReference registry;
    // The yes-or-no answer must agree with the downloader made above; an empty site name begins
    // with the terminator and so means unsupported.
    EXPECT_EQ(registry->IsSupported(c.url), *c.site != '\0') << c.url;
}

// Should-match and should-not-match lists of every registration.
INSTANTIATE_TEST_SUITE_P(
    EightRegistrations, DownloaderRegistryTest,
    ::testing::Values(
        RegistryCase{"http://vision.ameba.jp/watch.do?movie=712304", "Ameba"},
        RegistryCase{"http://vision.ameba.jp/watch.do", ""},
        RegistryCase{"http://visionXameba.jp/watch.do?movie=1", ""},
        RegistryCase{"https://vision.ameba.jp/watch.do?movie=1", ""},
        RegistryCase{"http://video.mixi.jp/view_video.pl?owner_id=22&video_id=48", "mixi"},
        RegistryCase{"http://video.mixi.jp/list_video.pl?id=22", ""},
        RegistryCase{"http://video.mixi.jp/view_videoXpl?video_id=48", ""},
        RegistryCase{"http://www.nicovideo.jp/watch/sm2049295", "niconico"},
        RegistryCase{"http://www.nicovideo.jp/watch/sm2049295?ref=top_ranking", "niconico"},
        RegistryCase{"http://www.nicovideo.jp/watch/", ""}, RegistryCase{"http://nicovideo.jp/watch/sm2049295", ""},
        RegistryCase{"http://wwwXnicovideo.jp/watch/sm2049295", ""},
        RegistryCase{"https://www.nicovideo.jp/watch/sm2049295", ""},
        RegistryCase{"http://www.nicovideo.jp/mylist/1173", ""},
        RegistryCase{"http://live.nicovideo.jp/watch/lv1280453", "niconico-live"},
        RegistryCase{"http://liveXnicovideoYjp/watch/lv1280453", "niconico-live"},
        RegistryCase{"http://live.nicovideo.jp/watch/lv1280453?ref=community", "niconico-live"},
        RegistryCase{"http://live.nicovideo.jp/gate/lv1280453", ""},
        RegistryCase{"http://live.nicovideo.jp/watch/", ""},
        RegistryCase{"https://live.nicovideo.jp/watch/lv1280453", ""},
        RegistryCase{"http://www.lumicast.tv/recorded/80312", "Lumicast"},
        RegistryCase{"http://wwwXlumicastXtv/recorded/80312", "Lumicast"},
        RegistryCase{"http://www.lumicast.tv/recorded/abc", "Lumicast"},
        RegistryCase{"http://www.lumicast.tv/channel/harbor", "Lumicast-live"},
        RegistryCase{"http://wwwXlumicastXtv/channel/harbor", "Lumicast-live"},
        RegistryCase{"http://www.lumicast.tv/channel/harbor?x=1#live", "Lumicast-live"},
        RegistryCase{"https://www.lumicast.tv/channel/harbor", ""},
        RegistryCase{"http://www.lumicast.tv/recorded/", "Lumicast-live"}, RegistryCase{"http://www.lumicast.tv/", ""},
        RegistryCase{"http://www.yourfilehost.com/media.php?cat=video&file=harbor.flv", "YourFileHost"},
        RegistryCase{"http://www.yourfilehost.com/mediaXphp?cat=video", "YourFileHost"},
        RegistryCase{"http://yourfilehost.com/media.php?cat=video", ""},
        RegistryCase{"http://www.yourfilehost.com/media.php", ""},
        RegistryCase{"http://www.youtube.com/watch?v=Lh0use-_9Q", "YouTube"},
        RegistryCase{"https://www.youtube.com/watch?v=Lh0use-_9Q", "YouTube"},
        RegistryCase{"http://jp.youtube.com/watch?feature=related&v=Lh0use-_9Q", "YouTube"},
        RegistryCase{"http://youtube.com/watch?v=Lh0use-_9Q", ""},
        RegistryCase{"http://m.www.youtube.com/watch?v=Lh0use-_9Q", ""},
        RegistryCase{"http://wwwXyoutube.com/watch?v=Lh0use-_9Q", ""},
        RegistryCase{"http://www.youtube.com/watch?", ""}, RegistryCase{"http://www.youtube.com/user/harborlights", ""},
        // Case-sensitive, scheme included.
        RegistryCase{"HTTP://www.youtube.com/watch?v=Lh0use-_9Q", ""},
        RegistryCase{"Http://www.nicovideo.jp/watch/sm2049295", ""},
        // The whole URL must match: a supported URL after a prefix is not supported.
        RegistryCase{"see http://www.youtube.com/watch?v=Lh0use-_9Q", ""},
        RegistryCase{"http://example.test/?next=http://www.nicovideo.jp/watch/sm1", ""}, RegistryCase{"", ""}));

// The order matters to callers: among equal priorities the earlier row wins, and page scans list
// their finds row by row.
TEST(DownloaderManagerTest, TheProgramRegistersItsSitesInTheTablesOrder) {
    TSiteRegistrations program;
    TDownloaderManagerReference registry;
    std::vector<std::pair<std::string, std::uint16_t>> registrations;
    for (const auto& data : registry->Factories) registrations.emplace_back(data.Pattern, data.Priority);
    // Comparing whole vectors also catches a missing, extra or moved row. An escaped dot takes a
    // dot alone, a bare one any character, which is why wwwXlumicastXtv above is a Lumicast URL
    // and visionXameba.jp belongs to no site.
    const std::vector<std::pair<std::string, std::uint16_t>> expected{
        {"http://vision\\.ameba\\.jp/watch\\.do.+", 0x1000},
        {"http://video\\.mixi\\.jp/view_video\\.pl.+", 0x1000},
        {"http://www\\.nicovideo\\.jp/watch/.+", 0x1000},
        {"^http://live.nicovideo.jp/watch/.+$", 0x1000},
        {"^http://www.lumicast.tv/recorded/.+$", 0x1000},
        {"^http://www.lumicast.tv/.+$", 0x900},
        {"http://[[:alnum:]]+\\.yourfilehost\\.com/media.php.+", 0x1000},
        {"https?://[[:alnum:]]+\\.youtube\\.com/watch\\?.+", 0x1000},
    };
    EXPECT_EQ(registrations, expected);
}

TEST(DownloaderManagerTest, EveryRowHasItsPriority) {
    TSiteRegistrations sites;
    TDownloaderManagerReference registry;
    ASSERT_EQ(registry->Factories.size(), 8u);
    for (const auto& data : registry->Factories) {
        // This pattern also fits recorded pages, so it must rank below their row, or the choice
        // would hang on the order of registration.
        const bool live = data.Pattern == "^http://www.lumicast.tv/.+$";
        EXPECT_EQ(data.Priority, live ? 0x900 : 0x1000) << data.Pattern;
    }
    EXPECT_EQ(registry->Factories[3].Pattern, "^http://live.nicovideo.jp/watch/.+$");
}

TEST(DownloaderManagerTest, TheGreatestPriorityWinsAndTheEarliestAmongEquals) {
    TSiteDownloaderFactory<TNeutralDownloader> first;
    TSiteDownloaderFactory<TNeutralDownloader> second;
    TSiteDownloaderFactory<TNeutralDownloader> third;
    // Declared after the factories so that it is released before they are destroyed: the registry
    // keeps their bare addresses.
    TDownloaderManagerReference registry;
    registry->Register("http://x\\.test/.+", &first, 0x900);
    registry->Register("http://x\\.test/.+", &second, 0x1000);
    registry->Register("http://x\\.test/.+", &third, 0x1000);
    // second and third tie at 0x1000 and second was entered earlier; first comes before both but
    // has only 0x900.
    EXPECT_EQ(registry->FindFactory("http://x.test/a"), &second);
    // Each call takes out the earliest row with the pattern, whatever its priority: the two calls
    // remove first and then second. Were the strongest row removed instead, first would be left
    // and not third.
    registry->Unregister("http://x\\.test/.+");
    registry->Unregister("http://x\\.test/.+");
    EXPECT_EQ(registry->FindFactory("http://x.test/a"), &third);
    registry->Unregister("http://x\\.test/.+");
    EXPECT_EQ(registry->FindFactory("http://x.test/a"), nullptr);
}

TEST(DownloaderManagerTest, APriorityOfZeroIsNeverChosen) {
    TSiteDownloaderFactory<TNeutralDownloader> factory;
    TDownloaderManagerReference registry;
    // The row is entered and its pattern fits the URL, yet a priority must be above zero to be
    // chosen, so a zero leaves the site registered but out of reach of a look-up.
    registry->Register("http://x\\.test/.+", &factory, 0);
    EXPECT_FALSE(registry->IsSupported("http://x.test/a"));
    EXPECT_EQ(registry->CreateDownloader("http://x.test/a"), nullptr);
    registry->Unregister("http://x\\.test/.+");
}

TEST(DownloaderManagerTest, UnregisteringAPatternRegisteredTwiceRemovesOnlyTheFirst) {
    TSiteDownloaderFactory<TNeutralDownloader> first;
    TSiteDownloaderFactory<TOtherNeutralDownloader> second;
    TDownloaderManagerReference registry;
    // The second row has the greater priority, so its survival shows that position and not rank
    // decides which one goes.
    registry->Register("p", &first, 1);
    registry->Register("p", &second, 2);
    registry->Unregister("p");
    ASSERT_EQ(registry->Factories.size(), 1u);
    EXPECT_EQ(registry->Factories[0].Factory, &second);
    registry->Unregister("p");
    registry->Unregister("p");
    EXPECT_TRUE(registry->Factories.empty());
}

TEST(DownloaderManagerTest, TheLastReferenceDeletesTheRegistryAndTheNextStartsEmpty) {
    TSiteDownloaderFactory<TNeutralDownloader> factory;
    // Each GetInstance adds a reference that needs its own ReleaseInstance. The count is 1 here, 2
    // at the second call, then back to 1 and 0; at 0 the registry is deleted together with the row
    // for p, so first must not be used after that.
    TDownloaderManager* first = TDownloaderManager::GetInstance();
    first->Register("p", &factory, 1);
    EXPECT_EQ(TDownloaderManager::GetInstance(), first);
    EXPECT_EQ(TDownloaderManager::ReleaseInstance(), 1);
    EXPECT_EQ(TDownloaderManager::ReleaseInstance(), 0);
    TDownloaderManagerReference next;
    EXPECT_TRUE(next->Factories.empty());
}

TEST(DownloaderManagerTest, ASecondRegistrationObjectOfAClassOnlyCounts) {
    const std::string pattern = "http://once\\.test/.+";
    auto first = std::make_unique<TSiteDownloaderRegister<TNeutralDownloader>>(pattern, 0x1000);
    {
        // The class is already registered, so this object's own pattern is dropped and the row
        // keeps the first one's.
        TSiteDownloaderRegister<TNeutralDownloader> second("http://other\\.test/.+", 0x1000);
        TDownloaderManagerReference registry;
        ASSERT_EQ(registry->Factories.size(), 1u);
        EXPECT_EQ(registry->Factories[0].Pattern, pattern);
    }
    {
        // The second object is gone and the test holds no reference in between, so it is the first
        // object that keeps the registry and its row alive.
        TDownloaderManagerReference registry;
        EXPECT_TRUE(registry->IsSupported("http://once.test/a")) << "the first object still registers the class";
    }
    first.reset();
    TDownloaderManagerReference registry;
    EXPECT_TRUE(registry->Factories.empty());
}

TEST(DownloaderManagerTest, EmbeddedPlayersAreListedInRegistrationOrderAfterWhatTheListHeld) {
    TSiteRegistrations sites;
    // The opening stops inside the quoted address so that each use can add a scrambled id and
    // close the tag itself; m1, scrambled, must come back as movie=1.
    const std::string ameba = "<script src=\"http://visionmovie.ameba.jp/mcj.php?id=";
    const std::string html =
        "<script type=\"text/javascript\" src=\"http://ext.nicovideo.jp/thumb_watch/sm9\"></script>"
        "<embed src=\"http://www.youtube.com/v/Lh0use-_9Q&hl=ja\" type=\"application/x-shockwave-flash\"></embed>" +
        ameba + amebatest::Scramble("m1") +
        "\"></script>"
        "<script>var player = {permalink: 'http://video.mixi.jp/view_video.pl?owner_id=2&video_id=3'};</script>" +
        ameba + amebatest::Scramble("m2") +
        "\"></script>"
        "<EMBED SRC=\"http://www.youtube.com/v/Lh0use-_9Q\"></EMBED>"
        "<script src=\"http://ext.nicovideo.jp/thumb_watch/sm9\"></script>" +
        ameba + amebatest::Scramble("m1") + "\"></script>";
    std::vector<std::string> urls{"http://already.test/"};
    TDownloaderManagerReference registry;
    // Finds are appended site by site, so the three Ameba players come first although a niconico
    // one opens the page. Within a site page order holds and repeats stay: 1, 2, 1. The &hl=ja
    // behind the YouTube id is dropped.
    registry->PickupEmbedMovies(urls, html);
    const std::vector<std::string> expected{
        "http://already.test/",
        "http://vision.ameba.jp/watch.do?movie=1",
        "http://vision.ameba.jp/watch.do?movie=2",
        "http://vision.ameba.jp/watch.do?movie=1",
        "http://video.mixi.jp/view_video.pl?owner_id=2&video_id=3",
        "http://www.nicovideo.jp/watch/sm9",
        "http://www.nicovideo.jp/watch/sm9",
        "http://www.youtube.com/watch?v=Lh0use-_9Q",
        "http://www.youtube.com/watch?v=Lh0use-_9Q",
    };
    EXPECT_EQ(urls, expected);
    const std::vector<std::string> sitesOf{"",         "Ameba",    "Ameba",   "Ameba",  "mixi",
                                           "niconico", "niconico", "YouTube", "YouTube"};
    // Starts at 1 because the entry put in beforehand belongs to no site. Every address found must
    // in turn be one the registry hands to the same site.
    for (std::size_t i = 1; i < urls.size(); ++i) EXPECT_EQ(SiteOf(urls[i]), sitesOf[i]) << urls[i];
}

class TThrowingPickup : public TNeutralDownloader {
public:
    void PickupEmbedMovies(std::vector<std::string>&, const std::string&) override {
        throw ESiteDownloader("壊れたページ");
    }
};

TEST(DownloaderManagerTest, AnErrorOfASitesScanPassesOutAndLeavesTheLockFree) {
    TSiteDownloaderRegister<TThrowingPickup> throwing("http://throw\\.test/.+", 0x1000);
    std::vector<std::string> urls;
    TDownloaderManagerReference registry;
    EXPECT_THROW(registry->PickupEmbedMovies(urls, "<html>"), ESiteDownloader);
    bool free = false;
    // Tried from another thread because a recursive lock would let the thread that holds it in
    // again and hide that it was never released; the join makes free readable afterwards.
    std::thread([&] {
        free = registry->Section.TryEnter();
        if (free) registry->Section.Leave();
    }).join();
    EXPECT_TRUE(free);
}

}  // namespace
