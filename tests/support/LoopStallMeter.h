#pragma once

#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <ctime>
#include <fstream>

#include "platform/debug/SanitizedBuild.h"

// How long one turn of a window's loop may take while work runs beside it before a user notices a
// freeze, as two bounds, since a shared machine lengthens a turn without the program's fault:
// - The main thread's own CPU time in the turn: work such as a parse on the main thread. Other
//   processes leave it alone, but on a virtual machine it also counts the time the host took the
//   processor away: turns of 10-40 ms of CPU at load 20 took 100-120 ms now and then. So this
//   bound stands well above that, and below the seconds a hostile page takes to read.
// - The turn's length less the time the thread waited for a CPU: a wait on the main thread (a
//   sleep, a child, an answer from the network), which takes no CPU. Page faults, disk reads and
//   locks held by threads that wait for a CPU still count (up to 200 ms beside a machine at load
//   40), so this bound stands well above them, and below the shortest wait guarded (400 ms).
// A sanitizer makes the code on the main thread ten to twenty times slower (a turn of 20 ms took
// 400 ms under AddressSanitizer), so there both bounds are wider; a parse or a wait on the main
// thread still takes seconds there.
constexpr qint64 kLongestTurnCpuMs = kSanitizedBuild ? 1000 : 250;
constexpr qint64 kLongestTurnMs = kSanitizedBuild ? 1000 : 350;

// Measures the turns of the main thread's event loop while it lives: the time between two runs of
// a 10 ms timer, up to the moment it is asked. For the GUI tests (a Qt application object).
class LoopStallMeter {
public:
    LoopStallMeter() : turnStart_(Now()) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { EndTurn(); });
        timer_.start(10);
    }

    // Whether no turn so far went past either bound; else what the longest and the busiest took.
    testing::AssertionResult NeverStalled() const {
        Turns turns = turns_;
        Record(Between(turnStart_, Now()), turns);
        if (turns.longest.ms <= kLongestTurnMs && turns.busiest.cpuMs <= kLongestTurnCpuMs) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "the loop's longest turn took " << turns.longest.ms << " ms (" << turns.longest.cpuMs
               << " ms of CPU), its busiest " << turns.busiest.cpuMs << " ms of CPU, not counting the waits for a "
               << "CPU; the bounds are " << kLongestTurnMs << " ms and " << kLongestTurnCpuMs << " ms of CPU";
    }
    // Whether no turn so far waited past the turn's bound, neither on a CPU nor waiting for one: for
    // work that may take the main thread's CPU but must wait for nothing, whatever the CPU's speed.
    testing::AssertionResult NeverWaited() const {
        Turns turns = turns_;
        Record(Between(turnStart_, Now()), turns);
        if (turns.waitiest.Waited() <= kLongestTurnMs) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "a turn of the loop waited " << turns.waitiest.Waited() << " ms (" << turns.waitiest.ms
               << " ms less its waits for a CPU, " << turns.waitiest.cpuMs << " ms of CPU); the bound is "
               << kLongestTurnMs << " ms";
    }

private:
    // The main thread's clock, its CPU time and its time waiting for a CPU while it could run.
    struct Times {
        std::chrono::nanoseconds wall, cpu, runQueue;
    };
    struct Turn {
        qint64 ms = 0, cpuMs = 0;  // the length less the waits for a CPU; the CPU time
        qint64 Waited() const { return ms - cpuMs; }
    };
    struct Turns {
        Turn longest, busiest, waitiest;
    };

    static Times Now() {
        // The CPU time from the clock: schedstat's lags behind while the thread runs.
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        std::ifstream schedstat("/proc/thread-self/schedstat");
        long long ran = 0, runQueue = 0;
        schedstat >> ran >> runQueue;
        return {std::chrono::steady_clock::now().time_since_epoch(),
                std::chrono::seconds(cpu.tv_sec) + std::chrono::nanoseconds(cpu.tv_nsec),
                std::chrono::nanoseconds(runQueue)};
    }
    static Turn Between(const Times& start, const Times& end) {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        return {duration_cast<milliseconds>((end.wall - start.wall) - (end.runQueue - start.runQueue)).count(),
                duration_cast<milliseconds>(end.cpu - start.cpu).count()};
    }
    static void Record(const Turn& turn, Turns& turns) {
        if (turn.ms > turns.longest.ms) turns.longest = turn;
        if (turn.cpuMs > turns.busiest.cpuMs) turns.busiest = turn;
        if (turn.Waited() > turns.waitiest.Waited()) turns.waitiest = turn;
    }
    void EndTurn() {
        const Times now = Now();
        Record(Between(turnStart_, now), turns_);
        turnStart_ = now;
    }

    QTimer timer_;
    Times turnStart_;
    Turns turns_;
};
