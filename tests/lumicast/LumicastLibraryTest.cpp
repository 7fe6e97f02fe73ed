// The exports of liblumicast.so as the programs load it: handles, texts, and the library's own
// copy of the platform layer next to the program's.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/foundation/Http.h"
#include "lumicast/Lumicast.h"
#include "platform/http/CookieStore.h"
#include "tests/lumicast/LumicastService.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace lumicasttest;

// The order of the members matters: the routes are taken from the server, so it is built before
// them and destroyed after them. The recorded video is served once they are in place.
class LumicastLibraryTest : public ::testing::Test {
protected:
    LumicastLibraryTest() { ServeRecordedVideo(web); }

    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
};

// Pointers a call must not touch.
const char kUntouched[] = "untouched";

LumicastVideoInfo UntouchedRecord() { return {kUntouched, kUntouched, kUntouched}; }

void ExpectUntouched(const LumicastVideoInfo& info) {
    // EXPECT_EQ on two char pointers compares addresses, not texts. Even an equal text written by
    // the call would therefore be noticed.
    EXPECT_EQ(info.flvUrl, kUntouched);
    EXPECT_EQ(info.thumbnailUrl, kUntouched);
    EXPECT_EQ(info.title, kUntouched);
}

TEST_F(LumicastLibraryTest, ALookUpFillsTheRecordWithTextsTheHandleOwns) {
    const LumicastHandle handle = LumicastInitialize();
    ASSERT_NE(handle, nullptr);
    LumicastVideoInfo info{};
    ASSERT_TRUE(LumicastGetVideoInfo(handle, kPageUrl, &info));
    EXPECT_STREQ(info.flvUrl, kFlvUrl);
    EXPECT_STREQ(info.thumbnailUrl, kThumbnailUrl);
    EXPECT_STREQ(info.title, kTitle);
    // The texts belong to the handle, so they are read before this call and must not be used after
    // it.
    LumicastUninitialize(handle);
}

TEST_F(LumicastLibraryTest, NullArgumentsAreRefusedAndTouchNothing) {
    const LumicastHandle handle = LumicastInitialize();
    LumicastVideoInfo info = UntouchedRecord();
    // One argument is null at a time with the others valid, so each refusal has a single cause.
    EXPECT_FALSE(LumicastGetVideoInfo(nullptr, kPageUrl, &info));
    EXPECT_FALSE(LumicastGetVideoInfo(handle, nullptr, &info));
    EXPECT_FALSE(LumicastGetVideoInfo(handle, kPageUrl, nullptr));
    ExpectUntouched(info);
    // The refusal comes before any request is sent.
    EXPECT_TRUE(web.Requests().empty());
    LumicastUninitialize(handle);
}

TEST_F(LumicastLibraryTest, AFailedLookUpLeavesTheRecordAsTheCallerSetIt) {
    // The video's page is still served and only the gateway answers 500, so the look-up fails at
    // its later step.
    web.Script("gateway.lumicast.tv", "/gateway.php", FixtureAnswer::Text("", 500));
    const LumicastHandle handle = LumicastInitialize();
    LumicastVideoInfo info = UntouchedRecord();
    EXPECT_FALSE(LumicastGetVideoInfo(handle, kPageUrl, &info));
    ExpectUntouched(info);
    // The gateway was asked once: the failure did not come earlier, and it is not tried again.
    EXPECT_EQ(web.Requests("/gateway.php").size(), 1u);
    LumicastUninitialize(handle);
}

TEST_F(LumicastLibraryTest, ARefusedAddressKeepsTheTextsOfThePreviousLookUp) {
    const LumicastHandle handle = LumicastInitialize();
    LumicastVideoInfo info{};
    ASSERT_TRUE(LumicastGetVideoInfo(handle, kPageUrl, &info));
    // Taken after the good look-up, whose requests would otherwise be counted against the refused
    // addresses.
    const std::size_t requests = web.Requests().size();
    // Each address breaks one rule: the scheme is https, the host is another, or the last part is
    // no number.
    for (const char* refused : {"https://www.lumicast.tv/recorded/80312", "http://www.example.test/recorded/80312",
                                "http://www.lumicast.tv/recorded/harbor"}) {
        LumicastVideoInfo again = UntouchedRecord();
        EXPECT_FALSE(LumicastGetVideoInfo(handle, refused, &again)) << refused;
        ExpectUntouched(again);
        // Read through the first record: still the handle's texts.
        EXPECT_STREQ(info.flvUrl, kFlvUrl) << refused;
        EXPECT_STREQ(info.thumbnailUrl, kThumbnailUrl) << refused;
        EXPECT_STREQ(info.title, kTitle) << refused;
    }
    EXPECT_EQ(web.Requests().size(), requests) << "a refused address asks nobody";
    LumicastUninitialize(handle);
}

TEST_F(LumicastLibraryTest, HandlesThatNeverLookedUpAndNullHandlesAreFreed) {
    LumicastUninitialize(nullptr);
    LumicastUninitialize(LumicastInitialize());
    // This handle has seen only a refused address, so it is freed without ever having held a
    // video's texts.
    const LumicastHandle refusedOnly = LumicastInitialize();
    LumicastVideoInfo info{};
    EXPECT_FALSE(LumicastGetVideoInfo(refusedOnly, "http://www.lumicast.tv/", &info));
    LumicastUninitialize(refusedOnly);
}

// Under the sanitizers, a leak of any path shows when the test program ends.
TEST_F(LumicastLibraryTest, RepeatedLookUpsLeaveNothingBehind) {
    // This page is served but names no thumbnail, so its look-up fails after an answer has
    // arrived.
    web.Script("www.lumicast.tv", "/recorded/1", FixtureAnswer::Text("no thumbnail"));
    for (int round = 0; round < 5; ++round) {
        const LumicastHandle handle = LumicastInitialize();
        LumicastVideoInfo info{};
        EXPECT_TRUE(LumicastGetVideoInfo(handle, kPageUrl, &info));
        // A second success on the same handle has to replace the texts of the first, and the two
        // failures then run while texts are held. The order thus takes the handle through several
        // states before it is freed.
        EXPECT_TRUE(LumicastGetVideoInfo(handle, kPageUrl, &info));
        EXPECT_FALSE(LumicastGetVideoInfo(handle, "http://www.lumicast.tv/recorded/1", &info));
        EXPECT_FALSE(LumicastGetVideoInfo(handle, "http://www.lumicast.tv/live/1", &info));
        LumicastUninitialize(handle);
    }
}

// Library and program each bring their own platform layer, yet both write to one cookie store. Two
// threads use them at the same time, and a write that replaced the other side's cookies would
// leave a gap in the numbers checked at the end.
TEST_F(LumicastLibraryTest, CookiesOfTheLibraryAndOfTheProgramMadeAtOnceAllStay) {
    // Each answer sets a cookie of its own: the library's pages on its host, THttp's on another.
    std::atomic<int> pageCount{0};
    std::atomic<int> httpCount{0};
    web.Script("www.lumicast.tv", "/recorded/80312", [&](const FixtureRequest&) {
        // The page must still name a thumbnail, or the look-ups would fail. The counter gives each
        // answer a new cookie name, library0 to library11 over the twelve rounds, so no cookie
        // replaces another.
        return FixtureAnswer::Text("<meta property=\"og:image\" content=\"t.jpg\">")
            .With("Set-Cookie", "library" + std::to_string(pageCount++) + "=1; Path=/");
    });
    web.Script("www.example.test", "/cookie", [&](const FixtureRequest&) {
        return FixtureAnswer::Text("ok").With("Set-Cookie", "program" + std::to_string(httpCount++) + "=1; Path=/");
    });
    constexpr int kRounds = 12;
    // Both threads spin until this is set, so that neither finishes its rounds while the other is
    // still starting.
    std::atomic<bool> go{false};
    std::thread library([&] {
        while (!go) std::this_thread::yield();
        // The handle is made, used and freed within this one thread.
        const LumicastHandle handle = LumicastInitialize();
        for (int i = 0; i < kRounds; ++i) {
            LumicastVideoInfo info{};
            EXPECT_TRUE(LumicastGetVideoInfo(handle, kPageUrl, &info));
        }
        LumicastUninitialize(handle);
    });
    std::thread program([&] {
        while (!go) std::this_thread::yield();
        THttp http;
        for (int i = 0; i < kRounds; ++i) http.Get("http://www.example.test/cookie");
    });
    go = true;
    // Both threads must have ended before the store is read. They also use this function's locals
    // by reference.
    library.join();
    program.join();

    const std::string store = ReadTextFile(platform::CookieStorePath());
    for (int i = 0; i < kRounds; ++i) {
        // The tabs around the name keep library1 from being found inside library11, and the 1
        // after the second tab is the cookie's value.
        EXPECT_NE(store.find("\tlibrary" + std::to_string(i) + "\t1"), std::string::npos) << i;
        EXPECT_NE(store.find("\tprogram" + std::to_string(i) + "\t1"), std::string::npos) << i;
    }
}

}  // namespace
