#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QVariant>

#include "app/ui/browser/KxWebBrowser.h"

class QWebEnginePage;

// A shown TKxWebBrowser of the engine whose events are recorded, with waits that run the event
// loop until what a test waits for happened (at most 30 s, so that a fault fails, never hangs).
class RecordingBrowser {
public:
    struct Navigation {
        std::string url;
        bool mainFrame;
        bool operator==(const Navigation&) const = default;
    };

    RecordingBrowser();

    // Forgets the events so far, navigates, and waits until the load ended (progress -1).
    void Load(const std::string& url);
    // Waits until the load that runs ends; false when none ended.
    bool WaitForLoadEnd();
    // Runs the script in the page and answers its result.
    QVariant Run(const QString& script);
    void Forget();

    QWebEnginePage& Page();

    TKxWebBrowser browser;
    std::vector<Navigation> navigations;
    std::vector<std::string> completed;
    std::vector<int> progress;
    std::map<int, bool> commands;
    std::wstring title;
    std::wstring status;
    // What OnNewWindow2 answers; the requests for a window are counted.
    TKxWebBrowser* newWindow = nullptr;
    int newWindowRequests = 0;
};

// Runs the event loop until `done` holds, at most 30 s; answers whether it held.
bool WaitUntil(const std::function<bool()>& done);
// The same at most `limit`, for what may take longer than 30 s before it fails: a page's reader up
// to its own limits.
bool WaitUntilWithin(const std::function<bool()>& done, std::chrono::milliseconds limit);
// The same for what comes once the engine has loaded a page of `bytes`: the load, the layout and the
// copy of the page's HTML grow with the page, and a busy machine stretches them.
bool WaitAfterLoading(const std::function<bool()>& done, std::size_t bytes);
