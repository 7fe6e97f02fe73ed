/*
 * Checks that cookies pass both ways between a browser page and THttp, with the cookie store's
 * file as their meeting point. Each test scripts answers on the fixture web server, loads some
 * paths through RecordingBrowser and others through THttp, then reads the Cookie header the server
 * received. Counting how often the store file is replaced shows whether a cookie handed to the
 * browser was written back again.
 */
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>
#include <filesystem>

#include "app/foundation/Http.h"
#include "platform/http/CookieStore.h"
#include "tests/app/ui/browser/BrowserTestEnvironment.h"
#include "tests/app/ui/browser/RecordingBrowser.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Counts the new versions of a file renamed over it from now on, as the cookie store writes.
class FileReplacements {
public:
    // The watch is on the parent folder, not on the file: a rename puts a new inode under the
    // name, and a watch on the old file would not follow it. The folder must exist already, or the
    // expectation fails.
    explicit FileReplacements(const std::string& path)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::filesystem::path(path).filename().string()) {
        EXPECT_GE(inotify_add_watch(fd_, std::filesystem::path(path).parent_path().c_str(), IN_MOVED_TO), 0);
    }
    ~FileReplacements() { close(fd_); }
    // The destructor closes the descriptor, so a copy would close it twice.
    FileReplacements(const FileReplacements&) = delete;
    FileReplacements& operator=(const FileReplacements&) = delete;

    // Drains the queued events into a running total, so a second call returns the count since
    // construction and not since the last call. The descriptor is non-blocking: with the queue
    // empty, read() gives -1 and the loop ends at once.
    int Count() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name_ == event->name) ++count_;
                // Records differ in length: the header is followed by len bytes of null-padded
                // name, and the next record starts after them.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count_;
    }

private:
    int fd_;
    std::string name_;
    int count_ = 0;
};

// Every test its own host: the engine keeps the cookies of the tests before.
class BrowserCookiesTest : public testing::Test {
protected:
    BrowserCookiesTest() { TestWeb().Reset(); }

    static void Page(const std::string& host, const std::string& path, const std::string& setCookie = "") {
        FixtureAnswer answer = FixtureAnswer::Text("<html><body>" + path + "</body></html>");
        if (!setCookie.empty()) answer = answer.With("Set-Cookie", setCookie);
        TestWeb().Script(host, path, answer);
    }
    // Expects exactly one request for the path since the last Reset(), so a test has to use a new
    // path for each load it checks.
    static std::string SentCookies(const std::string& path) {
        const auto requests = TestWeb().Requests(path);
        EXPECT_EQ(requests.size(), 1u) << path;
        return requests.empty() ? "" : requests.back().Header("Cookie");
    }

    FreshCookieStore fresh;
    RecordingBrowser page;
    THttp http;
};

TEST_F(BrowserCookiesTest, APagesCookieReachesTheFileAndTheDownloaders) {
    const std::string site = "http://page-cookie.example.test";
    Page("page-cookie.example.test", "/set", "fromPage=v1; Path=/");
    Page("page-cookie.example.test", "/check");
    page.Load(site + "/set");
    // The page's cookie reaches the file some time after the load, so a download started without
    // this wait could go out with no cookie.
    ASSERT_TRUE(WaitUntil([&] { return platform::FindRequestCookie(site + "/", "fromPage") == "fromPage=v1"; }));
    http.Get(site + "/check");
    EXPECT_EQ(SentCookies("/check"), "fromPage=v1");
}

TEST_F(BrowserCookiesTest, TheDownloadersCookiesReachTheBrowserWithoutAnEcho) {
    const std::string host = "downloader-cookie.example.test";
    const std::string site = "http://" + host;
    Page(host, "/login", "session=secret-value-1; Path=/; HttpOnly");
    Page(host, "/first");
    Page(host, "/logout", "session=; Path=/; Max-Age=0");
    Page(host, "/second");

    http.Get(site + "/login");
    // Made after the login, so that the write of the session cookie is not counted.
    FileReplacements writes(platform::CookieStorePath());
    page.Load(site + "/first");
    EXPECT_EQ(SentCookies("/first"), "session=secret-value-1") << "an HTTP-only cookie too";

    // The engine reports cookies in order: once the page's own cookie reached the file, the
    // report of the bridge's has come and gone.
    page.Run("document.cookie = 'marker=1; path=/'; true");
    ASSERT_TRUE(WaitUntil([&] { return platform::FindRequestCookie(site + "/", "marker") == "marker=1"; }));
    EXPECT_EQ(writes.Count(), 1) << "only the page's cookie was written";

    // Max-Age=0 expires the session cookie in the store while marker stays, which is why /second
    // has to carry marker alone.
    http.Get(site + "/logout");
    ASSERT_EQ(platform::FindRequestCookie(site + "/", "session"), std::nullopt);
    page.Load(site + "/second");
    EXPECT_EQ(SentCookies("/second"), "marker=1") << "the expired cookie is gone from the browser";

    const std::string trace = ReadTextFile(TestTraceFile());
    EXPECT_NE(trace.find("Browser cookies for " + host), std::string::npos) << "the bridge traces";
    EXPECT_EQ(trace.find("secret-value"), std::string::npos) << "but never a value";
}

}  // namespace
