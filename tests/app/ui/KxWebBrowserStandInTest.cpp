/*
 * Checks the browser that tests use in place of the real one: it records each navigation call as
 * text, loads nothing, and reports only the location and the HTML that the test gave it through
 * the browserstandin functions.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/KxWebBrowserStandIn.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Calls = std::vector<std::string>;

TEST(KxWebBrowserStandInTest, RecordsTheCallsAndAnswersWhatTheTestSet) {
    TKxWebBrowser browser;
    browser.show();
    browser.Navigate("http://www.example.test/a.html");
    browser.GoBack();
    browser.GoForward();
    browser.Refresh();
    browser.Stop();
    EXPECT_EQ(browserstandin::Calls(browser),
              (Calls{"Navigate(http://www.example.test/a.html)", "GoBack", "GoForward", "Refresh", "Stop"}));
    EXPECT_EQ(browser.LocationURL(), "") << "nothing loads";

    browserstandin::SetLocation(browser, "http://www.example.test/a.html");
    EXPECT_EQ(browser.LocationURL(), "http://www.example.test/a.html");
    browserstandin::SetDocumentHtml(browser, "<html><body>a</body></html>");
    std::vector<std::optional<std::string>> answers;
    // The document is 27 characters long, so a limit of 100 yields it whole and 26, one too few,
    // yields nullopt.
    for (const std::size_t limit : {100, 26}) {
        browser.GetDocumentHtml(limit,
                                [&answers](const std::optional<std::string>& answer) { answers.push_back(answer); });
    }
    EXPECT_TRUE(answers.empty()) << "answered from the event loop, as the engine answers";
    // Waiting runs the event loop, which delivers both answers. They must come in the order of the
    // calls, the document first.
    EXPECT_TRUE(QTest::qWaitFor([&answers] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"<html><body>a</body></html>", std::nullopt}));

    // The windows' tests make every window, browsers included: none may start the engine.
    EXPECT_EQ(ReadTextFile("/proc/self/maps").find("libQt6WebEngine"), std::string::npos)
        << "this program must not even load the engine";
}

}  // namespace
