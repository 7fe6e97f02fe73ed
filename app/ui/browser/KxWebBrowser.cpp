#include "app/ui/browser/KxWebBrowser.h"

#include <cstdint>
#include <string>

#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "app/ui/browser/BrowserProfile.h"
#include "platform/debug/DebugTrace.h"

namespace {

std::string AddressText(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

// An address as the user may type it: one without a scheme is completed ("www.example.com" goes
// to http).
QUrl TypedAddress(const std::string& text) {
    const QString address = QString::fromStdString(text);
    const QUrl url(address);
    return url.isRelative() ? QUrl::fromUserInput(address) : url;
}

}  // namespace

// The engine's page of one browser: it hands the page's requests for navigations and windows to
// the browser's events, and its console's lines to the debug trace.
class TWebPage : public QWebEnginePage {
public:
    TWebPage(QWebEngineProfile& profile, TKxWebBrowser& browser, QObject* parent)
        : QWebEnginePage(&profile, parent), browser_(browser) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    TKxWebBrowser& browser_;
};

class TKxWebBrowser::TEngine {
public:
    // The profile is set up before the view: the engine reads its settings at its first object.
    TEngine(TKxWebBrowser& browser, QWebEngineProfile& profile);
    ~TEngine() {
        ending = true;
        delete view;
    }

    QWebEngineView* view;
    TWebPage* page;  // the view's child
    // Counts the loads asked for and begun, so that a late answer about an earlier page is known.
    std::uint64_t loads = 0;
    // The page may answer what is pending while it goes.
    bool ending = false;
};

TKxWebBrowser::TEngine::TEngine(TKxWebBrowser& browser, QWebEngineProfile& profile)
    : view(new QWebEngineView(&browser)), page(new TWebPage(profile, browser, view)) {
    view->setPage(page);
    browser.layout()->addWidget(view);
    QObject::connect(page, &QWebEnginePage::loadStarted, view, [this] { ++loads; });
    QObject::connect(page, &QWebEnginePage::loadProgress, view, [&browser](int progress) {
        if (browser.OnProgressChange) browser.OnProgressChange(&browser, progress, 100);
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, view, [this, &browser](bool ok) {
        const QWebEngineHistory& history = *page->history();
        if (browser.OnCommandStateChange) {
            browser.OnCommandStateChange(&browser, CSC_NAVIGATEFORWARD, history.canGoForward());
            browser.OnCommandStateChange(&browser, CSC_NAVIGATEBACK, history.canGoBack());
        }
        if (browser.OnProgressChange) browser.OnProgressChange(&browser, -1, 100);
        if (ok && browser.OnDocumentComplete) browser.OnDocumentComplete(&browser, AddressText(page->url()));
    });
    QObject::connect(page, &QWebEnginePage::loadingChanged, view, [&browser](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && browser.OnNavigateError) {
            browser.OnNavigateError(&browser, AddressText(info.url()));
        }
    });
    QObject::connect(page, &QWebEnginePage::linkHovered, view, [&browser](const QString& url) {
        if (browser.OnStatusTextChange) browser.OnStatusTextChange(&browser, url.toStdWString());
    });
    QObject::connect(page, &QWebEnginePage::titleChanged, view, [&browser](const QString& title) {
        if (browser.OnTitleChange) browser.OnTitleChange(&browser, title.toStdWString());
    });
}

bool TWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // A server's redirect is part of the navigation that the events saw begin.
    if (type != NavigationTypeRedirect && browser_.OnBeforeNavigate2) {
        bool cancel = false;
        browser_.OnBeforeNavigate2(&browser_, AddressText(url), isMainFrame, cancel);
        if (cancel) return false;
    }
    if (isMainFrame) TBrowserProfile::PrepareNavigation(url);
    return true;
}

// Written for the pages' own developers: the program's standard error carries its own warnings
// only. A page chooses what it writes, so each line is cut short.
void TWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                        const QString& sourceID) {
    if (!platform::DebugTraceEnabled()) return;
    constexpr qsizetype kLongest = 1000;
    const char* levelName = level == ErrorMessageLevel ? "error" : level == WarningMessageLevel ? "warning" : "info";
    platform::DebugTrace(std::string("page console ") + levelName + ": " + message.left(kLongest).toStdString() + " (" +
                         sourceID.left(kLongest).toStdString() + ":" + std::to_string(lineNumber) + ")");
}

QWebEnginePage* TWebPage::createWindow(WebWindowType) {
    TKxWebBrowser* newPage = nullptr;
    bool cancel = false;
    if (browser_.OnNewWindow2) browser_.OnNewWindow2(&browser_, newPage, cancel);
    if (cancel || !newPage) return nullptr;
    return newPage->Engine().page;
}

TKxWebBrowser::TKxWebBrowser(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TKxWebBrowser::~TKxWebBrowser() = default;

TKxWebBrowser::TEngine& TKxWebBrowser::Engine() {
    if (!engine_) engine_ = std::make_unique<TEngine>(*this, TBrowserProfile::Profile());
    return *engine_;
}

void TKxWebBrowser::Navigate(const std::string& URL) {
    TEngine& engine = Engine();
    // The engine begins the load later; what GetDocumentHtml answers from now on is already old.
    ++engine.loads;
    engine.page->load(TypedAddress(URL));
}

std::string TKxWebBrowser::LocationURL() const { return engine_ ? AddressText(engine_->page->url()) : std::string(); }

void TKxWebBrowser::GoBack() {
    if (!engine_) return;
    ++engine_->loads;
    engine_->page->triggerAction(QWebEnginePage::Back);
}

void TKxWebBrowser::GoForward() {
    if (!engine_) return;
    ++engine_->loads;
    engine_->page->triggerAction(QWebEnginePage::Forward);
}

void TKxWebBrowser::Refresh() {
    if (!engine_) return;
    ++engine_->loads;
    engine_->page->triggerAction(QWebEnginePage::Reload);
}

void TKxWebBrowser::Stop() {
    if (engine_) engine_->page->triggerAction(QWebEnginePage::Stop);
}

void TKxWebBrowser::GetDocumentHtml(std::size_t MaxLength,
                                    std::function<void(const std::optional<std::string>& Html)> Callback) {
    if (!engine_) {
        // No page yet: an empty document, answered later as the engine answers.
        QTimer::singleShot(0, this, [Callback = std::move(Callback)] { Callback(std::string()); });
        return;
    }
    const std::uint64_t load = engine_->loads;
    TEngine* engine = engine_.get();
    const auto current = [engine, load] { return !engine->ending && engine->loads == load; };
    // Measured in a world of its own, out of reach of the page's scripts; a page too long is
    // never copied over.
    engine_->page->runJavaScript("document.documentElement ? document.documentElement.outerHTML.length : 0",
                                 QWebEngineScript::ApplicationWorld,
                                 [engine, current, MaxLength, Callback = std::move(Callback)](const QVariant& length) {
                                     if (!current()) return;
                                     if (length.toULongLong() > MaxLength) {
                                         Callback(std::nullopt);
                                         return;
                                     }
                                     engine->page->toHtml([current, MaxLength, Callback](const QString& html) {
                                         if (!current()) return;
                                         // The page's scripts may have grown it since it was measured.
                                         if (static_cast<std::size_t>(html.size()) > MaxLength) {
                                             Callback(std::nullopt);
                                         } else {
                                             Callback(html.toStdString());
                                         }
                                     });
                                 });
}

void TKxWebBrowser::RunScript(const std::string& Script) {
    if (engine_) engine_->page->runJavaScript(QString::fromStdString(Script));
}
