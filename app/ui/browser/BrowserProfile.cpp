#include "app/ui/browser/BrowserProfile.h"

#include <memory>
#include <stdexcept>

#include <QLoggingCategory>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include "app/browser/BrowserCacheFolder.h"
#include "app/ui/browser/BrowserCookieStore.h"
#include "common/SettingsFolder.h"
#include "common/SiteHosts.h"
#include "platform/process/SuperUser.h"

namespace {

constexpr char kLumicastScheme[] = "lumicast";
constexpr char kNoSandbox[] = "--no-sandbox";

// The timetable's broadcasts are addresses "lumicast:<number>", which the timetable window takes
// before they load; one that gets here fails.
class TLumicastSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::UrlNotFound); }
};

struct TMadeProfile {
    std::unique_ptr<QWebEngineProfile> profile;    // owns the scheme handler
    std::unique_ptr<TBrowserCookieStore> cookies;  // goes first
};

TBrowserProfile* owner = nullptr;
std::unique_ptr<TMadeProfile> made;

// What the engine reads once per process, when its first object is made.
void PrepareEngine() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    // The engine prints its context (GL, surface, switches) at its start as information of its
    // own category; standard error is for the program's warnings. QT_LOGGING_RULES still wins.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.debug=false\nqt.webenginecontext.info=false"));
    // The sandbox refuses the super-user. Its switch goes with the engine's flags, which the engine
    // takes silently; QTWEBENGINE_DISABLE_SANDBOX would have it say so on standard error.
    if (platform::RunsAsSuperUser() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.split(' ').contains(kNoSandbox)) {
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray(kNoSandbox) : flags + ' ' + kNoSandbox);
        }
    }
    QWebEngineUrlScheme scheme(kLumicastScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // No local scheme: the engine keeps web pages from navigating to those, and the timetable's
    // links are to reach the window's navigation check.
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::unique_ptr<TMadeProfile> MakeProfile() {
    PrepareEngine();
    auto result = std::make_unique<TMadeProfile>();
    result->profile = std::make_unique<QWebEngineProfile>(QStringLiteral("orbitClip3"));
    QWebEngineProfile& profile = *result->profile;
    const std::wstring settings = GetSettingsFolder().Text();
    if (!settings.empty()) profile.setPersistentStoragePath(QString::fromStdWString(settings + L"WebEngine/"));
    const std::string cache = BrowserCacheRoot();
    if (!cache.empty()) profile.setCachePath(QString::fromStdString(cache));
    profile.setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile.setHttpUserAgent(QString::fromLatin1(sitehosts::kUserAgent));
    profile.setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile.installUrlSchemeHandler(kLumicastScheme, new TLumicastSchemeHandler(&profile));
    result->cookies = std::make_unique<TBrowserCookieStore>(*profile.cookieStore());
    return result;
}

}  // namespace

TBrowserProfile::TBrowserProfile() {
    if (owner) throw std::logic_error("the browser profile has an owner already");
    owner = this;
}

TBrowserProfile::~TBrowserProfile() {
    made.reset();
    owner = nullptr;
}

QWebEngineProfile& TBrowserProfile::Profile() {
    if (!owner) throw std::logic_error("the browser profile has no owner");
    if (!made) made = MakeProfile();
    return *made->profile;
}

bool TBrowserProfile::Made() { return made != nullptr; }

void TBrowserProfile::PrepareNavigation(const QUrl& url) {
    Profile();
    made->cookies->PrepareNavigation(url);
}
