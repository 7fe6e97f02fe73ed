/*
 * Checks the settings of the program's one web engine profile: it stores data on disk under the
 * settings folder, caches HTTP on disk, leaves persistent cookies to the shared file and handles
 * the program's own URL scheme.
 */
#include <gtest/gtest.h>

#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

#include "app/browser/BrowserCacheFolder.h"
#include "app/ui/browser/BrowserProfile.h"
#include "common/SettingsFolder.h"
#include "common/SiteHosts.h"
#include "platform/process/SuperUser.h"

namespace {

TEST(BrowserProfileTest, TheProgramsOneProfile) {
    QWebEngineProfile& profile = TBrowserProfile::Profile();
    EXPECT_TRUE(TBrowserProfile::Made());
    EXPECT_EQ(&TBrowserProfile::Profile(), &profile) << "one profile";
    EXPECT_EQ(profile.storageName(), "orbitClip3");
    EXPECT_FALSE(profile.isOffTheRecord());
    EXPECT_EQ(profile.persistentStoragePath().toStdWString(), GetSettingsFolder().Text() + L"WebEngine/");
    EXPECT_EQ(profile.cachePath().toStdString(), BrowserCacheRoot());
    EXPECT_EQ(profile.httpCacheType(), QWebEngineProfile::DiskHttpCache);
    EXPECT_EQ(profile.httpUserAgent(), sitehosts::kUserAgent);
    EXPECT_EQ(profile.persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies)
        << "the shared cookie file is the one store";
    EXPECT_NE(profile.urlSchemeHandler("lumicast"), nullptr);
    EXPECT_EQ(QWebEngineUrlScheme::schemeByName("lumicast").syntax(), QWebEngineUrlScheme::Syntax::Path);
    // Chromium refuses to run as root with its sandbox on, so the flag has to be there in that
    // case. Splitting at spaces makes it match as a whole word only.
    if (platform::RunsAsSuperUser()) {
        EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--no-sandbox"));
    }
}

}  // namespace
