/*
 * Carries cookies between the web engine and the cookie bridge, converting them both ways. The
 * engine's signals pass each added or removed cookie to the bridge, and PrepareNavigation asks the
 * bridge what the engine lacks or holds too much for one host. It has to run before the page is
 * requested, or the request goes out with the old cookies.
 */
#include "app/ui/browser/BrowserCookieStore.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>

#include "app/browser/CookieBridge.h"

namespace {

TBrowserCookie FromEngine(const QNetworkCookie& engine) {
    TBrowserCookie cookie;
    cookie.Name = engine.name().toStdString();
    cookie.Value = engine.value().toStdString();
    SetBrowserDomain(cookie, engine.domain().toStdString());
    cookie.Path = engine.path().toStdString();
    cookie.Secure = engine.isSecure();
    cookie.HttpOnly = engine.isHttpOnly();
    // An expiry of 0 stands for a session cookie; ToEngine relies on this and then sets no date.
    cookie.Expires = engine.isSessionCookie() ? 0 : engine.expirationDate().toSecsSinceEpoch();
    return cookie;
}

// A host-only cookie has no domain: the engine takes the origin's host for it.
QNetworkCookie ToEngine(const TBrowserCookie& cookie) {
    QNetworkCookie engine(QByteArray::fromStdString(cookie.Name), QByteArray::fromStdString(cookie.Value));
    if (!cookie.HostOnly) engine.setDomain(QString::fromStdString("." + cookie.Domain));
    engine.setPath(QString::fromStdString(cookie.Path));
    engine.setSecure(cookie.Secure);
    engine.setHttpOnly(cookie.HttpOnly);
    if (cookie.Expires != 0) engine.setExpirationDate(QDateTime::fromSecsSinceEpoch(cookie.Expires, Qt::UTC));
    return engine;
}

QUrl Origin(const TBrowserCookie& cookie) { return QUrl(QString::fromStdString(CookieOrigin(cookie))); }

}  // namespace

TBrowserCookieStore::TBrowserCookieStore(QWebEngineCookieStore& store)
    : store_(store), bridge_(std::make_unique<TCookieBridge>()) {
    // With connections_ as the context object, Qt cuts the connection when that member is
    // destroyed, so the lambda never runs on a dead store.
    QObject::connect(&store_, &QWebEngineCookieStore::cookieAdded, &connections_,
                     [this](const QNetworkCookie& cookie) { bridge_->BrowserAdded(FromEngine(cookie)); });
    QObject::connect(&store_, &QWebEngineCookieStore::cookieRemoved, &connections_,
                     [this](const QNetworkCookie& cookie) { bridge_->BrowserRemoved(FromEngine(cookie)); });
}

TBrowserCookieStore::~TBrowserCookieStore() = default;

void TBrowserCookieStore::PrepareNavigation(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return;
    const auto changes = bridge_->SyncHost(url.host(QUrl::FullyEncoded).toStdString());
    // Deletions go first, so that an added cookie of the same name, domain and path is not removed
    // again.
    for (const auto& cookie : changes.Deletions) store_.deleteCookie(ToEngine(cookie), Origin(cookie));
    for (const auto& cookie : changes.Additions) store_.setCookie(ToEngine(cookie), Origin(cookie));
}
