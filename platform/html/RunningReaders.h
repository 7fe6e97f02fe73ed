#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class ChildProcess;
}

namespace platform::htmltree {

// The CPU time a page of a real site's size takes at most: the densest real shape, a 2 MiB
// timetable, took up to 2.65 s on a busy machine (docs/benchmarks.md).
inline constexpr std::chrono::seconds kRealPageCpu{3};

// The readers at work share the processors this process may use: at most as many run at once as
// there are processors, or two, and the others are paused (SIGSTOP) until a processor is theirs. A
// page of a real site's size needs at most `realPage` of CPU time. Of the readers within it, the
// first to come and the last to come always run: so neither a page being read waits for the pages
// that come after it, nor a page that comes for those that came before it. The other processors go
// to the readers between them, the one that has taken the least CPU time first, as the kernel
// would share them. Should the first wait for a processor a quarter of the time or more (a machine
// busy with other work), only those two run until it has gone or passed it. A reader past it has
// worked longer than such a page needs: it yields to every reader within it, whenever that one
// came, pausing while any of them is at work, however many processors are free. Those past it take
// turns, the one that has taken the least CPU time first, and still end at their limits. A
// reader's time counts only while it is not paused, and a paused one holds no processor.
class RunningReaders {
public:
    using Clock = std::chrono::steady_clock;

    // Where readers share by CPU time, a running one keeps its processor until a paused one has
    // taken `quantum` less than it; the readers' CPU times are looked at every `tick` at most
    // (Share).
    explicit RunningReaders(unsigned processors, Clock::duration realPage = kRealPageCpu,
                            Clock::duration quantum = std::chrono::seconds(1),
                            Clock::duration tick = std::chrono::milliseconds(100));

    // Takes a reader just started into the share, in its place among the others: the order in
    // which the parses came (their place in line for a turn, ReaderTurns), whichever reader's
    // start took longer. False, and it is not kept, once KillAll was called.
    bool Add(ChildProcess& child, std::uint64_t place);
    // Takes a reader out of the share, going on should it be paused. Before it is reaped: a pause
    // never reaches another process that got its id.
    void Remove(ChildProcess& child);
    // Hands the processors round again when a tick has passed since the last time: a parse calls
    // it while it waits for its reader.
    void Share();
    // How long the reader has been at work since Add, its pauses left out.
    Clock::duration Worked(const ChildProcess& child);
    // Kills every reader and refuses every later one.
    void KillAll();

    unsigned Processors() const { return processors_; }
    Clock::duration Tick() const { return tick_; }

private:
    struct Reader {
        ChildProcess* child;
        std::uint64_t place;
        Clock::time_point added;
        Clock::duration paused{};
        std::optional<Clock::time_point> pausedSince;
        // Whether a share has weighed it yet: until then it holds no processor.
        bool placed = false;
        // Its wait for a processor when last looked at, and when that was.
        std::optional<std::chrono::nanoseconds> waited;
        Clock::time_point waitedAt;
    };
    void ShareNow(Clock::time_point now);
    // Whether the reader waited for a processor a quarter of the time or more since it was looked
    // at a tick or more ago.
    bool Crowded(Reader& reader, Clock::time_point now);
    Reader* Find(const ChildProcess& child);

    const unsigned processors_;
    const Clock::duration realPage_;
    const Clock::duration quantum_;
    const Clock::duration tick_;
    std::mutex mutex_;
    std::vector<Reader> readers_;  // by their places, in the order they came
    // The first reader within a real page, while it waits for processors: it and the last run
    // alone.
    const ChildProcess* crowded_ = nullptr;
    Clock::time_point lastShare_;
    bool killed_ = false;
};

// A reader as RunningReaders weighs it: the CPU time it has taken, and whether it holds a
// processor now.
struct ReaderShare {
    std::chrono::nanoseconds cpu;
    bool running;
};

// Which of `readers` (in the order they came) run from now on. Of those within `realPage` the first
// and the last, and up to `processors` and `withinAtOnce` in all the others; only when there is
// none, up to `processors` of those past it. Either by the CPU time taken, the least first (the
// earlier where two took the same), where a running one keeps its processor until a paused one has
// taken `quantum` less than it.
std::vector<bool> ChooseRunning(const std::vector<ReaderShare>& readers, unsigned processors, unsigned withinAtOnce,
                                std::chrono::nanoseconds realPage, std::chrono::nanoseconds quantum);

}  // namespace platform::htmltree
