#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/browser/CookieBridge.h"
#include "platform/http/CookieStore.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/ScratchFolder.h"

namespace {

const char kHost[] = "www.example.test";

// A cookie line as the HTTP engine writes it.
std::string Line(const std::string& name, const std::string& value, const std::string& path = "/",
                 const std::string& domain = "www.example.test") {
    const bool hostOnly = !domain.starts_with('.');
    return domain + (hostOnly ? "\tFALSE\t" : "\tTRUE\t") + path + "\tFALSE\t0\t" + name + "\t" + value;
}

TBrowserCookie Cookie(const std::string& line) { return BrowserCookieFromLine(*platform::ParseCookieLine(line)); }

std::vector<std::string> Lines(const std::vector<TBrowserCookie>& cookies) {
    std::vector<std::string> lines;
    for (const auto& cookie : cookies) lines.push_back(*CookieFileLine(cookie));
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> Stored(std::string_view host = kHost) {
    std::vector<std::string> lines;
    for (const auto& cookie : platform::LoadCookies(host)) lines.push_back(cookie.text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

class CookieBridgeTest : public ::testing::Test {
protected:
    // The file as it is; every write gives it a new generation line, so equal texts mean no write.
    static std::string FileText() {
        return std::filesystem::exists(platform::CookieStorePath()) ? ReadTextFile(platform::CookieStorePath()) : "";
    }

    // The browser reports what the bridge asked of it, as a browser does.
    void Apply(const TCookieBridge::TChanges& changes, const std::vector<std::string>& collateral = {}) {
        for (const auto& cookie : changes.Deletions) bridge.BrowserRemoved(cookie);
        for (const auto& line : collateral) bridge.BrowserRemoved(Cookie(line));
        for (const auto& cookie : changes.Additions) bridge.BrowserAdded(cookie);
    }

    FreshCookieStore fresh;
    TCookieBridge bridge;
};

TEST_F(CookieBridgeTest, TheFilesCookiesGoToTheBrowserOnceWithoutAnEcho) {
    ASSERT_TRUE(platform::StoreCookieChanges(
        {}, {Line("sid", "1"), Line("site", "2", "/", ".example.test"), Line("other", "3", "/", "www.other.test")}));
    const auto changes = bridge.SyncHost(kHost);
    EXPECT_TRUE(changes.Deletions.empty());
    EXPECT_EQ(Lines(changes.Additions),
              (std::vector<std::string>{".example.test\tTRUE\t/\tFALSE\t0\tsite\t2", Line("sid", "1")}))
        << "the host's own and its domain's, not another host's";

    const std::string before = FileText();
    Apply(changes);
    EXPECT_EQ(FileText(), before) << "the browser's answers to the bridge's own changes are not written back";
    const auto again = bridge.SyncHost(kHost);
    EXPECT_TRUE(again.Additions.empty());
    EXPECT_TRUE(again.Deletions.empty());
}

TEST_F(CookieBridgeTest, WhatThePageSetsAndRemovesReachesTheFile) {
    bridge.BrowserAdded(Cookie(Line("page", "a")));
    EXPECT_EQ(Stored(), std::vector<std::string>{Line("page", "a")});

    // The page sets it again with a new value: the browser removes the old version, then adds.
    bridge.BrowserRemoved(Cookie(Line("page", "a")));
    bridge.BrowserAdded(Cookie(Line("page", "b")));
    EXPECT_EQ(Stored(), std::vector<std::string>{Line("page", "b")});

    // The same cookie once more changes nothing, so the file is not written.
    std::string before = FileText();
    bridge.BrowserAdded(Cookie(Line("page", "b")));
    EXPECT_EQ(FileText(), before);

    bridge.BrowserRemoved(Cookie(Line("page", "b")));
    EXPECT_TRUE(Stored().empty());
    before = FileText();
    bridge.BrowserRemoved(Cookie(Line("page", "b")));
    EXPECT_EQ(FileText(), before) << "nothing to remove";

    // A removal of a version the file no longer holds keeps the file's newer one.
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Line("newer", "2")}));
    bridge.BrowserRemoved(Cookie(Line("newer", "1")));
    EXPECT_EQ(Stored(), std::vector<std::string>{Line("newer", "2")});
}

TEST_F(CookieBridgeTest, ChangesOfTheFileReachTheBrowserBeforeTheNextNavigation) {
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Line("sid", "1"), Line("gone", "x")}));
    Apply(bridge.SyncHost(kHost));

    // Another client replaces one cookie and expires the other.
    ASSERT_TRUE(platform::StoreCookieChanges({Line("sid", "1"), Line("gone", "x")}, {Line("sid", "2")}));
    const std::string before = FileText();
    const auto changes = bridge.SyncHost(kHost);
    EXPECT_EQ(Lines(changes.Deletions), std::vector<std::string>{Line("gone", "x")});
    EXPECT_EQ(Lines(changes.Additions), std::vector<std::string>{Line("sid", "2")});
    // Setting the new version removes the old one in the browser first.
    bridge.BrowserRemoved(Cookie(Line("sid", "1")));
    Apply(changes);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(Stored(), std::vector<std::string>{Line("sid", "2")});
}

TEST_F(CookieBridgeTest, ADeletionByNameTakesOthersAlongThatAreSetAgain) {
    ASSERT_TRUE(platform::StoreCookieChanges(
        {}, {Line("id", "root"), Line("id", "deep", "/a"), Line("id", "side", "/b"), Line("other", "1", "/a")}));
    Apply(bridge.SyncHost(kHost));

    ASSERT_TRUE(platform::StoreCookieChanges({Line("id", "deep", "/a")}, {}));
    const std::string before = FileText();
    const auto changes = bridge.SyncHost(kHost);
    EXPECT_EQ(Lines(changes.Deletions), std::vector<std::string>{Line("id", "deep", "/a")});
    // A request to "/a" carries "id" of "/" too, so the browser deletes that one as well.
    EXPECT_EQ(Lines(changes.Additions), std::vector<std::string>{Line("id", "root")});
    Apply(changes, {Line("id", "root")});
    EXPECT_EQ(FileText(), before) << "the cookies the deletion took along stay in the file";
    EXPECT_EQ(Stored().size(), 3u);
}

TEST_F(CookieBridgeTest, CookiesNoLineCanHoldAreLeftAlone) {
    bridge.BrowserAdded(Cookie(Line("ok", "1")));
    const std::string before = FileText();
    TBrowserCookie bad = Cookie(Line("bad", "1"));
    bad.Value = "1\n" + Line("injected", "1");
    bridge.BrowserAdded(bad);
    bridge.BrowserRemoved(bad);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(Stored(), std::vector<std::string>{Line("ok", "1")});
}

}  // namespace
