#pragma once

// The exit code every benchmark ends with: 0 when each of its verdicts was met, 1 when one was
// missed, 2 when it could not measure (a bad argument, a step that failed, a wrong output), so
// that a script running the benchmarks can tell a miss from a broken run.
constexpr int kAllMet = 0;
constexpr int kMissed = 1;
constexpr int kCouldNotMeasure = 2;

// The verdicts of one run, each printed on its own line; any miss decides the exit code. Every
// verdict is printed, whichever misses.
class Verdicts {
public:
    // Remembers a miss; answers `met`.
    bool Judge(bool met) {
        missed_ = missed_ || !met;
        return met;
    }
    // The same as "met" or "missed", for the verdict's line.
    const char* operator()(bool met) { return Judge(met) ? "met" : "missed"; }
    int ExitCode() const { return missed_ ? kMissed : kAllMet; }

private:
    bool missed_ = false;
};
