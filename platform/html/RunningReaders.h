#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {
class ChildProcess;
}

namespace platform::htmltree {

// The CPU time a page of a real site's size takes at most: the densest real shape, a 2 MiB
// timetable, took up to 2.65 s on a busy machine (docs/benchmarks.md).
inline constexpr std::chrono::seconds kRealPageCpu{3};

// The grain in which readers' CPU times are weighed (ChooseRunning): more than a page of ordinary
// size (200 KB) takes, so that such pages end in the order they were asked for, and small beside
// what the page waits for each other reader (docs/benchmarks.md, html_reader_turns_bench).
inline constexpr std::chrono::milliseconds kReaderQuantum{200};

// How often the readers' CPU times are looked at, while parses wait for their readers.
inline constexpr std::chrono::milliseconds kShareTick{100};

// The readers at work share the processors this process may use: at most as many run at once as
// there are processors, and the others are paused (SIGSTOP) until a processor is theirs again
// (SIGCONT). Those that have taken the least CPU time run, weighed in whole quanta, the earlier in
// line where two took as many: so wherever a page comes in line, it waits for each other reader at
// most until that one has taken the page's own CPU time and a quantum, shared over the processors,
// and pages that need less than a quantum end in the order they were asked for. A reader past
// `realPage` has worked longer than a page of a real site's size needs: it yields to every reader
// within it, pausing while any of them is at work, however many processors are free; those past it
// take turns in the same way, and end at their limits. A reader's time counts only while it is
// not paused, and not while this program was stopped.
class RunningReaders {
public:
    using Clock = std::chrono::steady_clock;

    // The readers' CPU times are looked at every `tick` at most (Share).
    explicit RunningReaders(unsigned processors, Clock::duration realPage = kRealPageCpu,
                            Clock::duration quantum = kReaderQuantum, Clock::duration tick = kShareTick);

    // Takes a reader just started into the share, in its place among the others: the order in
    // which the parses came (their place in line for a turn, ReaderTurns), whichever reader's
    // start took longer. False, and it is not kept, once KillAll was called.
    bool Add(ChildProcess& child, std::uint64_t place);
    // Takes a reader out of the share, going on should it be paused or have stopped itself.
    // Before it is reaped: a signal never reaches another process that got its id.
    void Remove(ChildProcess& child);
    // Hands the processors round again when a tick has passed since the last time: a parse calls
    // it while it waits for its reader. Each reader that is to run is continued, also one that
    // stopped itself while this program was stopped.
    void Share();
    // How long the reader has been at work since Add, its pauses left out. Counted in the steps
    // between looks at it (Share, Worked), each at most `kLongestStep` ticks: the parse looks at its
    // reader every tick, so a longer step is this program's own stop (Ctrl-Z, SIGSTOP, a debugger),
    // during which the reader stops too (HtmlReader), or a machine too busy to run the parse.
    Clock::duration Worked(const ChildProcess& child);
    // Kills every reader and refuses every later one.
    void KillAll();

    unsigned Processors() const { return processors_; }
    Clock::duration Tick() const { return tick_; }
    Clock::duration LongestStep() const { return kLongestStep * tick_; }

private:
    static constexpr int kLongestStep = 10;

    struct Reader {
        ChildProcess* child;
        std::uint64_t place;
        Clock::duration worked{};
        Clock::time_point lookedAt;
        bool paused = false;
    };
    void ShareNow(Clock::time_point now);
    // Counts the reader's time since it was last looked at.
    void Look(Reader& reader, Clock::time_point now) const;
    Reader* Find(const ChildProcess& child);

    const unsigned processors_;
    const Clock::duration realPage_;
    const Clock::duration quantum_;
    const Clock::duration tick_;
    std::mutex mutex_;
    std::vector<Reader> readers_;  // by their places, in the order they came
    Clock::time_point lastShare_;
    bool killed_ = false;
};

// Which of the readers that have taken `cpu` (in the order they came) run from now on: up to
// `processors` of those within `realPage`, or only when there is none, of those past it; either by
// the CPU time taken in whole quanta, the fewest first, the earlier in line where equal.
std::vector<bool> ChooseRunning(const std::vector<std::chrono::nanoseconds>& cpu, unsigned processors,
                                std::chrono::nanoseconds realPage, std::chrono::nanoseconds quantum);

}  // namespace platform::htmltree
