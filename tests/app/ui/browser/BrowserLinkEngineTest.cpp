#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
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
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

constexpr const char* kWatchUrl = "http://www.youtube.com/watch?v=Lh0use-_9Q";

// A loopback port nothing listens on at the moment.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// Whether the endpoint on `port` lists a page showing `url` (so the browser has loaded it).
bool ShowsPage(int port, const std::string& url) {
    platform::HttpRequestOptions options;
    options.url = "http://127.0.0.1:" + std::to_string(port) + "/json/list";
    options.noProxy = true;
    options.totalTimeoutMs = 2000;
    const platform::UrlFetchResult list = platform::FetchUrl(options);
    if (list.status != 200) return false;
    for (const QJsonValue& target : QJsonDocument::fromJson(QByteArray::fromStdString(list.body)).array()) {
        if (target.toObject().value("url").toString().toStdString() == url) return true;
    }
    return false;
}

// An outside browser on the fixture web's pages, serving its DevTools endpoint on a port of its own,
// which 127.0.0.1:9222 is routed to. Killed when it goes.
class OutsideBrowser {
public:
    // Started with the argv `command` makes of the port; Ready() tells whether it shows `url`.
    template <class Command>
    OutsideBrowser(const std::string& url, Command command) {
        // The port is free when picked; a browser that lost it to another program is tried again.
        for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
            port_ = FreePort();
            route_.reset();
            route_ = std::make_unique<TestRouteScope>(Routes());
            program_ = std::make_unique<BackgroundProgram>(command(port_));
            ready_ = program_->Started() &&
                     QTest::qWaitFor([&] { return !program_->Running() || ShowsPage(port_, url); }, 60000) &&
                     program_->Running();
        }
    }

    bool Ready() const { return ready_; }
    std::string Output() const { return program_ ? program_->Output() : ""; }
    void Kill() {
        program_->Signal(SIGKILL);
        program_->Wait(30000);
    }

private:
    // The environment's routes leave no other port of 127.0.0.1 to reach: the browser's own port
    // is reached as it is, and 9222 leads there too.
    std::vector<std::string> Routes() const {
        const std::string address = "127.0.0.1:" + std::to_string(port_);
        return {address + "=" + address, "127.0.0.1:9222=" + address};
    }

    int port_ = 0;
    bool ready_ = false;
    std::unique_ptr<BackgroundProgram> program_;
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
        form->tmGetUrlTimer(form->tmGetUrl);
        EXPECT_EQ(form->analysed, std::vector<std::string>{kWatchUrl});

        browser.Kill();
        form->tmGetUrlTimer(form->tmGetUrl);
        form->tmGetUrlTimer(form->tmGetUrl);
        EXPECT_EQ(Choice(), "リンクなし");
        EXPECT_FALSE(form->edtUrl->isReadOnly());
        EXPECT_FALSE(form->tmGetUrl->Enabled());
        EXPECT_EQ(Rows(), 1u);
        EXPECT_EQ(ExpectedMessageBoxesLeft(), 0);
    }
};

TEST_F(BrowserLinkEngineTest, TheEnginesEndpointIsFollowedUntilTheBrowserGoes) {
    OutsideBrowser browser(kWatchUrl, [](int port) {
        return std::vector<std::string>{DEVTOOLS_BROWSER, std::to_string(port), kWatchUrl, Proxy()};
    });
    ASSERT_TRUE(browser.Ready()) << browser.Output();
    FollowAndLoseTheBrowser(browser);
}

// Debian's chromium, when it is installed (it is not part of the test dependencies): recent
// Chromium serves its endpoint only for a profile folder other than its default one.
TEST_F(BrowserLinkEngineTest, AnInstalledChromiumIsFollowedToo) {
    const std::string chromium = platform::FindProgram("chromium", platform::ProgramSearch::PathOnly);
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed; this case is optional";
    ScratchFolder profile;
    OutsideBrowser browser(kWatchUrl, [&](int port) {
        std::vector<std::string> argv{chromium,
                                      "--headless=new",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--user-data-dir=" + profile.path(),
                                      "--remote-debugging-port=" + std::to_string(port),
                                      "--proxy-server=" + Proxy(),
                                      kWatchUrl};
        if (platform::RunsAsSuperUser()) argv.insert(argv.begin() + 1, "--no-sandbox");
        return argv;
    });
    ASSERT_TRUE(browser.Ready()) << browser.Output();
    FollowAndLoseTheBrowser(browser);
}

}  // namespace
