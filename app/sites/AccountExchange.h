#pragma once

#include <functional>

#include "platform/text/AnsiString.h"

// A worker's question to its owner for a site account: the site's account key ("Mixi") and the
// user name and password the downloader holds now; the owner answers ok = true with the ones to
// try, or leaves ok false. Runs on the main thread while the worker waits.
using TAccountNeededEvent =
    std::function<void(AnsiString accountKey, AnsiString& userName, AnsiString& password, bool& ok)>;

// The values a worker thread hands its owner's TAccountNeededEvent and gets back. The worker
// writes them only while no event runs.
struct TAccountExchange {
    AnsiString Key;
    AnsiString User;
    AnsiString Password;
    bool Ok = false;

    // On the worker: stores the question, runs `synchronizedAnswer` (which waits until Answer ran
    // on the main thread) and takes the reply: true with `userName` and `password` replaced when
    // the owner gave an account, else false with them unchanged.
    bool Request(const AnsiString& accountKey, AnsiString& userName, AnsiString& password,
                 const std::function<void()>& synchronizedAnswer);
    // On the main thread: asks `event`, when it is set there.
    void Answer(const TAccountNeededEvent& event);
};
