#pragma once

#include <memory>

#include <QObject>

class QUrl;
class QWebEngineCookieStore;
class TCookieBridge;

// A profile's cookie store kept in step with the user's cookie file through the cookie bridge
// (app/browser/CookieBridge.h): what the engine adds and removes goes to the file, and before a
// main-frame navigation the file's cookies for the host go to the engine.
class TBrowserCookieStore {
public:
    explicit TBrowserCookieStore(QWebEngineCookieStore& store);
    ~TBrowserCookieStore();
    TBrowserCookieStore(const TBrowserCookieStore&) = delete;
    TBrowserCookieStore& operator=(const TBrowserCookieStore&) = delete;

    // For an http or https address; others have no cookies.
    void PrepareNavigation(const QUrl& url);

private:
    QWebEngineCookieStore& store_;
    std::unique_ptr<TCookieBridge> bridge_;
    QObject connections_;  // the store's signals, cut when it goes
};
