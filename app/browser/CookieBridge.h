#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/browser/BrowserCookie.h"
#include "platform/http/CookieLine.h"

// Keeps the embedded browser's cookies in step with the user's one cookie file
// (platform/http/CookieStore.h), both ways, so that a log-in made by a site downloader serves the
// browser and one made in the browser serves the downloaders. The browser keeps no cookies of its
// own between runs, so no second store can drift from the file.
//
// File to browser: before each main-frame navigation, SyncHost answers what the browser must
// delete and then set so that it holds what the file holds for the host. Browser to file: every
// cookie the browser reports added or removed is written to the file, unless the report is the
// browser's answer to the bridge's own change or the file already says the same.
//
// The bridge knows the browser's cookies from its own changes and the browser's reports. A
// browser deletes by name and address: every cookie of that name that a request to the deleted
// cookie's origin (CookieOrigin) carries goes, so the bridge sets those the file still holds
// again. No cookie, name or value is traced. Main thread only.
class TCookieBridge {
public:
    struct TChanges {
        std::vector<TBrowserCookie> Deletions;  // made first
        std::vector<TBrowserCookie> Additions;  // then these
    };

    TChanges SyncHost(std::string_view host);

    void BrowserAdded(const TBrowserCookie& cookie);
    void BrowserRemoved(const TBrowserCookie& cookie);

private:
    // The cookies the browser holds, as the bridge knows them, by their key (CookieLine::Key).
    std::map<std::string, platform::CookieLine> held_;
    // The lines of the reports that the bridge's own changes will bring.
    std::multiset<std::string> expectedAdditions_;
    std::multiset<std::string> expectedRemovals_;
};
