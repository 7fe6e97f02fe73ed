/*
 * Turns the browser's callbacks into plain fields that tests can compare, and the engine's
 * asynchronous work into waits that run the Qt event loop. The constructor installs the recorders
 * before it shows the browser. Load then clears the per-load lists, navigates and waits for the
 * recorded progress to end in -1.
 */
#include "tests/app/ui/browser/RecordingBrowser.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

bool WaitUntil(const std::function<bool()>& done) { return WaitUntilWithin(done, std::chrono::seconds(30)); }

bool WaitUntilWithin(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

bool WaitAfterLoading(const std::function<bool()>& done, std::size_t bytes) {
    // A test that loads and reads a 2 MiB discovery page took 8.5 s in all at a load of 13 here; a
    // machine busier by ten times stretches the engine's part by as much.
    constexpr double kSecondsPerMiB = 30;
    // The extra time grows with the page: 2 MiB gives 30 s plus 60 s, and 0 bytes leaves the plain
    // 30 s.
    return WaitUntilWithin(done, std::chrono::seconds(30) + std::chrono::milliseconds(static_cast<long long>(
                                                                kSecondsPerMiB * 1000 * bytes / (1024.0 * 1024.0))));
}

RecordingBrowser::RecordingBrowser() {
    browser.resize(400, 300);
    // The handlers hold this object's address, so it must stay in place while the browser can
    // raise events. The cancel flag is left alone, which lets navigations proceed.
    browser.OnBeforeNavigate2 = [this](QObject*, const std::string& url, bool mainFrame, bool&) {
        navigations.push_back({url, mainFrame});
    };
    browser.OnDocumentComplete = [this](QObject*, const std::string& url) { completed.push_back(url); };
    browser.OnProgressChange = [this](QObject*, int value, int max) {
        EXPECT_EQ(max, 100);
        progress.push_back(value);
    };
    browser.OnCommandStateChange = [this](QObject*, int command, bool enable) { commands[command] = enable; };
    browser.OnTitleChange = [this](QObject*, const std::wstring& text) { title = text; };
    browser.OnStatusTextChange = [this](QObject*, const std::wstring& text) { status = text; };
    browser.OnNewWindow2 = [this](QObject*, TKxWebBrowser*& page, bool&) {
        ++newWindowRequests;
        page = newWindow;
    };
    browser.show();
}

// Title, status, commands and the window count stay, so a test that needs them fresh resets them
// itself.
void RecordingBrowser::Forget() {
    navigations.clear();
    completed.clear();
    progress.clear();
}

void RecordingBrowser::Load(const std::string& url) {
    Forget();
    browser.Navigate(url);
    EXPECT_TRUE(WaitForLoadEnd()) << url;
}

bool RecordingBrowser::WaitForLoadEnd() {
    // A -1 from an earlier load also satisfies this, so call Forget before starting a navigation
    // by other means than Load.
    return WaitUntil([this] { return !progress.empty() && progress.back() == -1; });
}

QVariant RecordingBrowser::Run(const QString& script) {
    // Kept by the callback too, which may come after a failed wait.
    const auto result = std::make_shared<std::optional<QVariant>>();
    Page().runJavaScript(script, [result](const QVariant& value) { *result = value; });
    EXPECT_TRUE(WaitUntil([&result] { return result->has_value(); })) << script.toStdString();
    // After a failed wait this gives an invalid QVariant, so the caller goes on with an empty
    // result.
    return result->value_or(QVariant());
}

// Needs the view to exist, which an idle browser lacks: load a page first.
QWebEnginePage& RecordingBrowser::Page() { return *browser.findChild<QWebEngineView*>()->page(); }
