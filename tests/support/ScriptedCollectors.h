#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/collector/MovieCollectorBaseThread.h"

// Collectors that never reach a site, for the windows' tests. While a ScriptedCollectors object
// lives, the collector factory (app/collector/CollectorFactory.h) makes test collectors: real
// TNicoCollectorThread and TYoutubeCollectorThread objects (their setters and fields as the window
// set them) whose body follows the next script instead of searching. A collector without a script
// finds nothing.
//
//     ScriptedCollectors collectors;                 // in the fixture that makes the windows
//     collectors.Script({.Entries = {a, b, c}});     // the next collector reports a, b and c
//     ... the window starts a search ...
//     collectors.Runs().at(0).StoppedAt              // the report after which it was told to stop

// Opened once by the test.
class TCollectorGate {
public:
    void Open() { open_ = true; }
    bool IsOpen() const { return open_; }

private:
    std::atomic<bool> open_{false};
};

// What one test collector does, in this order.
struct TCollectorScript {
    // Holds until the gate opens (also once terminated; only Cancel ends the wait); none: at once.
    std::shared_ptr<TCollectorGate> Gate;
    // Reported through NotifyMovieFound, in order, until the owner asks to stop.
    std::vector<TMovieEntry> Entries;
    // Waited before each entry, as a site's pages come over time; none: back to back.
    std::chrono::milliseconds Interval{0};
    // Then reported through ReportError, when not empty.
    std::wstring Error;
    // Then waits until the thread is terminated.
    bool HoldUntilTerminated = false;
};

// What one test collector was given and did.
struct TCollectorRun {
    bool Niconico = false;
    // niconico: the search type, the keyword, the sort label and the account.
    std::int32_t SearchType = 0;
    std::wstring Keyword;
    AnsiString SortLabel;
    AnsiString User;
    AnsiString Password;
    // YouTube: the search's texts and labels (a browse has only Category, Sort and Uploaded).
    std::wstring Query;
    AnsiString Category;
    AnsiString Sort;
    AnsiString Duration;
    AnsiString Language;
    AnsiString Uploaded;
    bool HighDefinition = false;
    // The entries reported so far, and the one (counted from 1) after which the owner asked to
    // stop; 0 while it did not.
    std::size_t Reported = 0;
    std::size_t StoppedAt = 0;
    // The body has returned.
    bool Ended = false;
};

class ScriptedCollectors {
public:
    ScriptedCollectors();
    // Restores the real collectors. Test collectors still running keep what they share with it.
    ~ScriptedCollectors();
    ScriptedCollectors(const ScriptedCollectors&) = delete;
    ScriptedCollectors& operator=(const ScriptedCollectors&) = delete;

    // The script of the next collector made.
    void Script(TCollectorScript script);
    // Every collector made so far that has started its body, in the order they started.
    std::vector<TCollectorRun> Runs() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
