#pragma once

#include <string>

#include "platform/text/AnsiString.h"

// The link to an outside browser, with the surface of the DDE client conversation it replaces:
// the browser's DevTools endpoint on loopback, 127.0.0.1:9222, which Chromium-based browsers
// open when started with "--remote-debugging-port=9222". Every service name but "IExplore",
// "Sleipnir" and "" (which name no endpoint here) means that endpoint, and only the topic
// "WWW_GetWindowInfo" is served. Only "GET /json/version" and "GET /json/list" are asked, never
// through a proxy; an answer over 1 MiB or one that is no JSON of the expected shape (read with
// Qt's JSON reader and its nesting limit) counts as none, since any local program may hold the
// port. Requests block the caller, each for at most its time limit. Main thread only.
class TDevToolsConversation {
public:
    // The program started when a link cannot be made, as the DDE client started its service
    // application: found in the program folder, then in PATH.
    AnsiString ServiceApplication = "FireFox";

    // Closes an open conversation and opens one with `Service` on `Topic`. When that fails,
    // starts ServiceApplication and, when it started, tries once more. True when it is open.
    bool SetLink(const AnsiString& Service, const AnsiString& Topic);
    // The item's text, waiting at most `TimeoutMs`. "0xFFFFFFFF" is the browser's first page as
    // DDE gave it, `"<address>","<title>"` with quotes doubled inside; every other item, an
    // answer that is late or unusable, or a closed conversation gives "". Finding nothing
    // listening closes the conversation.
    AnsiString RequestData(const AnsiString& Item, int TimeoutMs);
    bool IsOpen() const { return open_; }
    void CloseLink() { open_ = false; }

private:
    bool Connect(const AnsiString& Service, const AnsiString& Topic);

    bool open_ = false;
};

// Starts a browser program by argv, never through a shell, with "--remote-debugging-port=9222"
// as its one argument, so that it serves the endpoint above (a DDE server ran by itself; this
// endpoint opens only on request). A name without "/" is found in the program folder, then in
// PATH. True when it runs.
bool StartDevToolsBrowser(const std::string& Program);
