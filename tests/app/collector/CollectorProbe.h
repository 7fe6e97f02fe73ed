#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/collector/MovieCollectorBaseThread.h"

// Runs a collector as its owners do: callbacks set, freed by itself when it ends, the main thread
// (the test's) pumping the synchronised calls meanwhile; and remembers what the collector reported.
class CollectorProbe {
public:
    // Sets the callbacks, and a pause that only records how long the collector asked to wait
    // (replace it afterwards for the real one).
    void Attach(TMovieCollectorBaseThread& collector);
    // Starts the collector, created suspended, to free itself when it ends.
    void Start(TMovieCollectorBaseThread* collector);
    // Runs the main thread's calls until `done` answers true.
    static void PumpUntil(const std::function<bool()>& done);
    // Start, then pump until the end event ran.
    void RunToItsEnd(TMovieCollectorBaseThread* collector);

    // The video on which OnMovieFound clears the continue flag, counted from 1; 0 for none.
    std::size_t stopAt = 0;

    std::vector<TMovieEntry> videos;
    std::vector<std::string> errors;
    std::vector<int> pauses;
    // In order: "video <url>", "error <message>" and "pause <milliseconds>".
    std::vector<std::string> events;
    bool ended = false;

    // The URLs of the videos in order, for comparing with lists of expected ones.
    std::vector<std::string> Urls() const;
};

// Entries compare field by field, and print so in test failures.
bool operator==(const TMovieEntry& a, const TMovieEntry& b);
void PrintTo(const TMovieEntry& entry, std::ostream* out);
