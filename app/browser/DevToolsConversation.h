#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/text/AnsiString.h"

// A browser StartDevToolsBrowser started.
struct TStartedBrowser {
    // Set once the browser has ended, by a thread that waits for nothing else.
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    bool Running() const { return !*ended; }
};

// The link to an outside browser, with the surface of the DDE client conversation it replaces:
// the browser's DevTools endpoint on loopback. That is 127.0.0.1:9222 for a browser the user
// started with "--remote-debugging-port=9222", else the port that a browser this program started
// (StartDevToolsBrowser) wrote into its profile (DevToolsActivePort: read only when it is a
// regular file of at most 1 KiB: it holds a port and a path). Every service name but "IExplore", "Sleipnir"
// and "" (which name no endpoint here) means that endpoint, and only the topic
// "WWW_GetWindowInfo" is served. Only "GET /json/version" and "GET /json/list" are asked, never
// through a proxy; an answer over 1 MiB or one that is no JSON of the expected shape (read with
// Qt's JSON reader and its nesting limit) counts as none, since any local program may hold the
// port. Requests and waits block the caller, each for at most its time limit, so a window runs
// them on a worker, on a copy of its conversation; a copy is used by one thread at a time.
class TDevToolsConversation {
public:
    // The program started when a link cannot be made, as the DDE client started its service
    // application: found in the program folder, then in PATH.
    AnsiString ServiceApplication = "FireFox";
    // How long a browser this conversation started is given to write its port, while it runs.
    std::chrono::milliseconds StartWait{20000};
    // How long a connection attempt waits for the endpoint's answer, as long as a poll may.
    long ConnectTimeoutMs = 10000;

    // Closes an open conversation and opens one with `Service` on `Topic`: with the endpoint on
    // 9222, else with that of the browser started in the program's profile. When that fails,
    // starts ServiceApplication and, when it started, waits for its port (WaitForStartedBrowser)
    // and tries once more, that browser's port first. True when it is open.
    bool SetLink(const AnsiString& Service, const AnsiString& Topic);
    // Closes an open conversation and opens one as SetLink does, but never starts a program.
    bool Connect(const AnsiString& Service, const AnsiString& Topic);
    // The default browser (ReadDefaultBrowserInfo): linked through its own service when that
    // serves, else started (StartDevToolsBrowser), waited for (WaitForStartedBrowser) and
    // connected to up to three times, its own port first. A failed connection starts nothing
    // here: that start would remove the port file the default browser may still write.
    bool LinkDefaultBrowser();
    // The item's text, waiting at most `TimeoutMs`. "0xFFFFFFFF" is the browser's first page as
    // DDE gave it, `"<address>","<title>"` with quotes doubled inside; every other item, an
    // answer that is late or unusable, or a closed conversation gives "". Finding nothing
    // listening, or no answer within the time, closes the conversation: a browser that holds
    // every request would otherwise hold the caller at each one.
    AnsiString RequestData(const AnsiString& Item, int TimeoutMs);
    // Whether the last request ran out of its time.
    bool TimedOut() const { return timedOut_; }
    bool IsOpen() const { return open_; }
    void CloseLink() { open_ = false; }

    // Once `cancel` is set, requests and waits end at once, failed; null: never. The flag must
    // outlive its use here.
    void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

private:
    // Which endpoint a connection asks first. Right after a start it is the started browser's: an
    // endpoint on 9222 that never answers would otherwise hold its link for the whole time limit.
    enum class TFirstEndpoint { UsersBrowser, StartedBrowser };

    bool Cancelled() const { return cancel_ && cancel_->load(); }
    bool ConnectToEndpoint(const AnsiString& Service, const AnsiString& Topic, TFirstEndpoint first);
    bool ConnectToPort(int port);
    bool ConnectToStartedBrowser();
    // Waits until the started browser has written its port, has ended, or StartWait is over.
    void WaitForStartedBrowser(const TStartedBrowser& browser) const;

    const std::atomic<bool>* cancel_ = nullptr;
    bool open_ = false;
    bool timedOut_ = false;
    int port_ = 0;  // of the open conversation's endpoint
};

// The profile folder of the browsers the program starts: "LinkedBrowser" in the settings folder;
// "" without one.
std::string DevToolsProfileFolder();

// Starts a browser program by argv, never through a shell, with a profile folder of its own
// (DevToolsProfileFolder, made private to the user) and a DevTools port of its own choosing,
// which it writes into that folder: "--user-data-dir=<folder>" "--remote-debugging-port=0". The
// user's own profile is never opened to every local program, and a port file left by an earlier
// browser is removed first. A name without "/" is found in the program folder, then in PATH.
// Nothing when it could not be started.
std::optional<TStartedBrowser> StartDevToolsBrowser(const std::string& Program);
