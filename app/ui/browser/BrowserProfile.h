#pragma once

class QUrl;
class QWebEngineProfile;

// The one web-engine profile of every embedded browser of the program, "orbitClip3":
// - its storage in GetSettingsFolder() + "WebEngine/", its disk cache in BrowserCacheRoot()
//   (app/browser/BrowserCacheFolder.h), which the browser-cache viewer reads;
// - the user-agent text of every request of the program (sitehosts::kUserAgent);
// - no cookies of its own: the user's one cookie file is the store, kept in step both ways
//   (BrowserCookieStore.h);
// - the address scheme "lumicast:" of the timetable's broadcasts, which never loads anything.
//
// The engine reads its settings, the scheme and its QTWEBENGINE_* variables once, when its first
// object is made, so the profile is set up at its first use, before any other object of the
// engine; as the super-user the engine's sandbox is turned off ("--no-sandbox" added to
// QTWEBENGINE_CHROMIUM_FLAGS, unless QTWEBENGINE_DISABLE_SANDBOX is set), and the engine's context
// dump at its start is off (logging category "qt.webenginecontext"). The profile lives as long as
// its owner, a TBrowserProfile that the program's main holds around its windows: every page must
// be gone before it.
class TBrowserProfile {
public:
    // At most one owner at a time.
    TBrowserProfile();
    // Deletes the profile when it was made.
    ~TBrowserProfile();
    TBrowserProfile(const TBrowserProfile&) = delete;
    TBrowserProfile& operator=(const TBrowserProfile&) = delete;

    // The profile, made at the first call. Raises std::logic_error without an owner.
    static QWebEngineProfile& Profile();
    // Whether the profile has been made.
    static bool Made();

    // Before the main frame goes to `url`: the cookie file's cookies for its host (http and
    // https only) go to the profile.
    static void PrepareNavigation(const QUrl& url);
};
