#include <gtest/gtest.h>

#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include "platform/http/UrlFetch.h"
#include "platform/process/ProgramLookup.h"
#include "platform/process/SuperUser.h"
#include "tests/app/ui/browser/BrowserLinkFixture.h"
#include "tests/app/ui/browser/BrowserTestEnvironment.h"
#include "tests/support/BackgroundProgram.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreeLoopbackPort.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

constexpr const char* kWatchUrl = "http://www.youtube.com/watch?v=Lh0use-_9Q";

// The port a Chromium-based browser chose, from the first line of its profile's
// DevToolsActivePort; 0 while it has written none.
int ChosenPort(const std::string& profile) {
    const std::string text = ReadTextFile(profile + "/DevToolsActivePort");
    return text.find('\n') == std::string::npos ? 0 : std::atoi(text.c_str());
}

// Whether the endpoint at `address` lists a page showing `url` (so the browser has loaded it).
bool ShowsPage(const std::string& address, const std::string& url) {
    platform::HttpRequestOptions options;
    options.url = "http://" + address + "/json/list";
    options.noProxy = true;
    options.totalTimeoutMs = 2000;
    const platform::UrlFetchResult list = platform::FetchUrl(options);
    if (list.status != 200) return false;
    for (const QJsonValue& target : QJsonDocument::fromJson(QByteArray::fromStdString(list.body)).array()) {
        if (target.toObject().value("url").toString().toStdString() == url) return true;
    }
    return false;
}

// An outside browser on the fixture web's pages, in a profile of its own, serving its DevTools
// endpoint on a port of its own choosing, which 127.0.0.1:9222 is routed to (the environment's
// routes leave no other port of 127.0.0.1 to reach: the chosen one is reached as it is). Killed
// when it goes.
class OutsideBrowser {
public:
    // Started with the argv `command` makes of the profile folder; Ready() tells whether it
    // shows `url`.
    template <class Command>
    OutsideBrowser(const std::string& url, Command command) : program_(command(profile_.path())) {
        ready_ = program_.Started() &&
                 QTest::qWaitFor([&] { return !program_.Running() || ChosenPort(profile_.path()) != 0; }, 60000) &&
                 program_.Running();
        if (!ready_) return;
        const std::string address = "127.0.0.1:" + std::to_string(ChosenPort(profile_.path()));
        route_ = std::make_unique<TestRouteScope>(
            std::vector<std::string>{address + "=" + address, "127.0.0.1:9222=" + address});
        ready_ = QTest::qWaitFor([&] { return !program_.Running() || ShowsPage(address, url); }, 60000) &&
                 program_.Running();
    }

    bool Ready() const { return ready_; }
    std::string Output() const { return program_.Output(); }
    void Kill() {
        program_.Signal(SIGKILL);
        program_.Wait(30000);
    }

private:
    ScratchFolder profile_;
    BackgroundProgram program_;
    bool ready_ = false;
    std::unique_ptr<TestRouteScope> route_;
};

std::string Proxy() { return "http://127.0.0.1:" + std::to_string(TestWeb().HttpPort()); }

class BrowserLinkEngineTest : public BrowserLinkFixture {
protected:
    BrowserLinkEngineTest() { TestWeb().Reset(); }

    // Opera is chosen: linked at once, the page analysed once however often it is polled. The
    // browser then goes away: the link ends within two polls, silently, the list kept.
    void FollowAndLoseTheBrowser(OutsideBrowser& browser) {
        Choose("Opera");
        ASSERT_TRUE(Linked());
        EXPECT_EQ(Url(), kWatchUrl);
        ASSERT_TRUE(WaitForRows(1));
        Poll();
        EXPECT_EQ(form->analysed, std::vector<std::string>{kWatchUrl});

        browser.Kill();
        Poll();
        Poll();
        EXPECT_EQ(Choice(), "リンクなし");
        EXPECT_FALSE(form->edtUrl->isReadOnly());
        EXPECT_FALSE(form->tmGetUrl->Enabled());
        EXPECT_EQ(Rows(), 1u);
        EXPECT_EQ(ExpectedMessageBoxesLeft(), 0);
    }
};

TEST_F(BrowserLinkEngineTest, TheEnginesEndpointIsFollowedUntilTheBrowserGoes) {
    OutsideBrowser browser(kWatchUrl, [](const std::string& profile) {
        return std::vector<std::string>{DEVTOOLS_BROWSER, "--user-data-dir=" + profile, "--remote-debugging-port=0",
                                        "--proxy-server=" + Proxy(), kWatchUrl};
    });
    ASSERT_TRUE(browser.Ready()) << browser.Output();
    FollowAndLoseTheBrowser(browser);
}

// Debian's chromium, when it is installed (it is not part of the test dependencies): recent
// Chromium serves its endpoint only for a profile folder other than its default one.
TEST_F(BrowserLinkEngineTest, AnInstalledChromiumIsFollowedToo) {
    const std::string chromium = platform::FindProgram("chromium", platform::ProgramSearch::PathOnly);
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed; this case is optional";
    OutsideBrowser browser(kWatchUrl, [&](const std::string& profile) {
        std::vector<std::string> argv{chromium,
                                      "--headless=new",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--user-data-dir=" + profile,
                                      "--remote-debugging-port=0",
                                      "--proxy-server=" + Proxy(),
                                      kWatchUrl};
        if (platform::RunsAsSuperUser()) argv.insert(argv.begin() + 1, "--no-sandbox");
        return argv;
    });
    ASSERT_TRUE(browser.Ready()) << browser.Output();
    FollowAndLoseTheBrowser(browser);
}

// The default browser, started by the program when nothing serves on 9222: the outside browser
// behind a script that records its arguments and its pid (killed by it when the test ends) and
// adds its page. The browser gets a profile of its own, private to the user, and a port of its
// own, which it writes there and the link takes from there. The script picks that port, so that
// the test can route it before the program reads it.
TEST_F(BrowserLinkEngineTest, AStartedDefaultBrowserIsFollowedOnThePortItChoseInAProfileOfItsOwn) {
    const std::string arguments = program / "arguments", pid = program / "pid";
    const std::string script = program / "browser";
    const std::string address = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    WriteTextFile(script, "#!/bin/sh\necho $$ > '" + pid + "'\nprintf '%s\\n' \"$@\" > '" + arguments +
                              "'\nexec '" DEVTOOLS_BROWSER "' \"$@\" --remote-debugging-port=" +
                              address.substr(address.find(':') + 1) + " --proxy-server=" + Proxy() + " " + kWatchUrl +
                              "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    SetDefaultBrowser(script + " %u");
    struct Killer {
        std::string pid;
        ~Killer() {
            if (const int id = std::atoi(ReadTextFile(pid).c_str()); id > 0) kill(id, SIGKILL);
        }
    } killer{pid};
    TestRouteScope nothingOn9222({"127.0.0.1:9222=unresolvable", address + "=" + address});
    form->Dde.StartWait = std::chrono::minutes(2);

    Choose("デフォルトブラウザ");
    ASSERT_TRUE(Linked());
    EXPECT_EQ(ReadTextFile(arguments), "--user-data-dir=" + DevToolsProfileFolder() + "\n--remote-debugging-port=0\n");
    EXPECT_EQ(std::filesystem::status(DevToolsProfileFolder()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(Url(), kWatchUrl);
    EXPECT_TRUE(WaitForRows(1));
    EXPECT_EQ(ExpectedMessageBoxesLeft(), 0);
}

}  // namespace
