/*
 * Checks the thread that logs in to niconico and Mixi in the background. A test stores accounts in
 * the shared settings, runs the thread to its end and compares the log-in posts that the fixture
 * server recorded. Mode 0 goes by the flag of each account, while modes 1 and 2 each log in to one
 * site whatever its flag. The other tests cover failures, which stay silent, and the ways the
 * thread is owned, waited for and run beside another log-in.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/foundation/ConfigManager.h"
#include "app/sites/NicoDownloader.h"
#include "app/sites/ThreadAutoLogin.h"
#include "platform/thread/MainThread.h"
#include "tests/app/sites/NicoSite.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/FunctionThread.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/RecordingMessageBoxHost.h"

namespace {

using namespace nicotest;

// The log-ins of the fixture site, with the accounts of the settings that each test sets; the
// settings object holds none again afterwards.
class AutoLoginThreadTest : public ::testing::Test {
protected:
    // The members exist by the time this body runs, so the server can take its answers here.
    AutoLoginThreadTest() { ServeNicoSite(web); }
    ~AutoLoginThreadTest() override { GetConfigManager()->Config.Accounts.clear(); }

    static void StoreAccount(const char* key, bool autoLogin, const std::string& user = kMail,
                             const std::string& password = kPassword) {
        // Replaces the whole entry, so a test can store the same site again with another flag.
        GetConfigManager()->Config.Accounts[key] = {autoLogin, AnsiString(user), AnsiString(password)};
    }

    // Runs a thread of `mode` to its end as the live-recording thread does: started, waited for
    // on this, the main thread, and deleted.
    static void RunToItsEnd(int mode) {
        auto thread = MakeThread<TAutoLoginThread>(mode);
        thread->Start();
        thread->WaitFor();
    }

    // The log-in posts so far, as "host body".
    std::vector<std::string> Posts() const {
        // Expects each request so far to be an HTTPS post, so it cannot be used once a test has
        // fetched a page.
        std::vector<std::string> posts;
        for (const FixtureRequest& r : web.Requests()) {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.scheme, "https");
            posts.push_back(r.host + " " + r.body);
        }
        return posts;
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    RecordingMessageBoxHost boxes;
    // The expected entries, in the form that Posts returns.
    const std::string nico = "secure.nicovideo.jp " + NicoLoginBody();
    const std::string mixi = "mixi.jp " + MixiLoginBody();
};

TEST_F(AutoLoginThreadTest, ModeZeroLogsInToTheFlaggedSitesNiconicoFirst) {
    struct Case {
        bool nicoFlag;
        bool mixiFlag;
        std::vector<std::string> posts;
    };
    for (const Case& c : {Case{true, true, {nico, mixi}}, Case{true, false, {nico}}, Case{false, true, {mixi}},
                          Case{false, false, {}}}) {
        StoreAccount("Nicovideo", c.nicoFlag);
        StoreAccount("Mixi", c.mixiFlag);
        // The server keeps the requests of the earlier cases, so the posts of this case start at
        // `before`. For the third case that is 2 + 1 = 3, and the entry at index 3 has to be the
        // Mixi post.
        const std::size_t before = web.Requests().size();
        RunToItsEnd(0);
        const std::vector<std::string> all = Posts();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.posts)
            << c.nicoFlag << c.mixiFlag;
    }
    const auto nicoPosts = web.Requests("/secure/login");
    ASSERT_FALSE(nicoPosts.empty());
    EXPECT_EQ(nicoPosts[0].target, "/secure/login?site=niconico");
    EXPECT_EQ(nicoPosts[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(web.Requests("/login.pl")[0].target, "/login.pl");
}

TEST_F(AutoLoginThreadTest, ModesOneAndTwoLogInToTheirSiteWhateverTheFlag) {
    StoreAccount("Nicovideo", false);
    StoreAccount("Mixi", false);
    RunToItsEnd(1);
    EXPECT_EQ(Posts(), std::vector<std::string>{nico});
    RunToItsEnd(2);
    // The list still holds the niconico post of the first run; mode 2 added the Mixi one.
    EXPECT_EQ(Posts(), (std::vector<std::string>{nico, mixi}));
}

TEST_F(AutoLoginThreadTest, TheDefaultModeIsZero) {
    StoreAccount("Mixi", true);
    auto thread = MakeThread<TAutoLoginThread>();
    EXPECT_EQ(thread->Mode, 0);
    // The thread is made suspended, so it does nothing until Start.
    EXPECT_TRUE(thread->Suspended());
    thread->Start();
    thread->WaitFor();
    EXPECT_EQ(Posts(), std::vector<std::string>{mixi});
    EXPECT_EQ(thread->Accounts.size(), 2u) << "the missing niconico account was looked up as an empty one";
}

TEST_F(AutoLoginThreadTest, AnAccountWithoutUserNameOrPasswordSendsNothing) {
    // One site lacks the password, the other the user name; both flags are set, so mode 0 gets as
    // far as the accounts too. The last run finds no stored account at all.
    StoreAccount("Nicovideo", true, kMail, "");
    StoreAccount("Mixi", true, "", kPassword);
    RunToItsEnd(0);
    RunToItsEnd(1);
    RunToItsEnd(2);
    GetConfigManager()->Config.Accounts.clear();
    RunToItsEnd(1);
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(AutoLoginThreadTest, AFailedRequestShowsNothingAndEndsTheThread) {
    // Declared after the fixture's routes, so it is made later and destroyed earlier than they
    // are.
    HostOverrideScope unresolvable({});
    StoreAccount("Nicovideo", true);
    StoreAccount("Mixi", true);
    auto thread = MakeThread<TAutoLoginThread>(0);
    thread->Start();
    thread->WaitFor();
    EXPECT_TRUE(thread->Finished());
    // The error was handled inside the thread: none escaped from it, and no message box came up.
    EXPECT_FALSE(thread->FatalException());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(AutoLoginThreadTest, ARefusedAccountGoesUnnoticed) {
    StoreAccount("Nicovideo", true, kMail, "wrong");
    RunToItsEnd(1);
    // One request, so a refused log-in is not repeated.
    EXPECT_EQ(web.Requests("/secure/login").size(), 1u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(AutoLoginThreadTest, AThreadThatFreesItselfIsGoneAfterItsEnd) {
    class TCountedAutoLogin : public TAutoLoginThread {
    public:
        explicit TCountedAutoLogin(std::atomic<int>& destroyed) : TAutoLoginThread(1), destroyed_(destroyed) {
            // Set before Start, because the object may delete itself at any time after that.
            FreeOnTerminate = true;
        }
        ~TCountedAutoLogin() override { ++destroyed_; }

    private:
        std::atomic<int>& destroyed_;
    };
    std::atomic<int> destroyed{0};
    StoreAccount("Nicovideo", false);
    // The pointer must not be touched after Start. The loop below watches the counter instead and
    // goes on serving calls to the main thread meanwhile.
    NewThread<TCountedAutoLogin>(destroyed)->Start();
    while (destroyed == 0) platform::CheckSynchronize(10);
    EXPECT_EQ(Posts(), std::vector<std::string>{nico});
}

TEST_F(AutoLoginThreadTest, AWorkerCanRunOneAndWaitForIt) {
    StoreAccount("Nicovideo", false);
    // The log-in is started and waited for on the worker while the main thread waits for the
    // worker, so a log-in that could end only with a free main thread would hang here.
    auto worker = MakeThread<FunctionThread>(true, [](FunctionThread&) {
        auto login = MakeThread<TAutoLoginThread>(1);
        login->Start();
        login->WaitFor();
    });
    worker->Start();
    worker->WaitFor();
    EXPECT_FALSE(worker->FatalException());
    EXPECT_EQ(Posts(), std::vector<std::string>{nico});
}

TEST_F(AutoLoginThreadTest, ConcurrentLogInsKeepBothSitesCookies) {
    // With this flag off the login thread handles Mixi alone, and the niconico log-in comes from
    // the second thread, so the two sites' cookies are stored at about the same time.
    StoreAccount("Nicovideo", false);
    StoreAccount("Mixi", true);
    auto login = MakeThread<TAutoLoginThread>(0);
    auto nicoLogin = MakeThread<FunctionThread>(true, [](FunctionThread&) { NicoLogin(kMail, kPassword); });
    login->Start();
    nicoLogin->Start();
    login->WaitFor();
    nicoLogin->WaitFor();
    EXPECT_FALSE(nicoLogin->FatalException());
    // A new client sends both cookies, so they are kept outside the object that logged in. The
    // whole header is compared, which would also show a cookie sent to the wrong site.
    THttp http;
    http.Get("http://www.nicovideo.jp/api/getthumbinfo/sm9");
    http.Get("http://mixi.jp/home.pl");
    const auto nicoRequest = web.Requests("/api/getthumbinfo/sm9");
    const auto mixiRequest = web.Requests("/home.pl");
    ASSERT_EQ(nicoRequest.size(), 1u);
    ASSERT_EQ(mixiRequest.size(), 1u);
    EXPECT_EQ(nicoRequest[0].Header("Cookie"), std::string("user_session=") + kSessionValue);
    EXPECT_EQ(mixiRequest[0].Header("Cookie"), std::string("session=") + kMixiSessionValue);
}

}  // namespace
