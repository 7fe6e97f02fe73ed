#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class ChildProcess;
}

namespace platform::htmltree {

// The readers at work share the processors this process may use: at most as many run at once as
// there are processors, those that have taken the least CPU time, and the others are paused
// (SIGSTOP) until a processor is theirs. So the reader of a real site's page, which needs a
// fraction of a second, runs at once beside any number of hostile pages whose readers take their
// whole CPU limits; those take turns and still end at their limits. A reader's time counts only
// while it is not paused, and a paused one holds no processor.
class RunningReaders {
public:
    using Clock = std::chrono::steady_clock;

    // A running reader keeps its processor until a paused one has taken `quantum` less CPU time
    // than it; the readers' CPU times are looked at every `tick` at most (Share).
    explicit RunningReaders(unsigned processors, Clock::duration quantum = std::chrono::seconds(1),
                            Clock::duration tick = std::chrono::milliseconds(100));

    // Takes a reader just started into the share; false, and it is not kept, once KillAll was
    // called.
    bool Add(ChildProcess& child);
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
        Clock::time_point added;
        Clock::duration paused{};
        std::optional<Clock::time_point> pausedSince;
    };
    void ShareNow(Clock::time_point now);
    Reader* Find(const ChildProcess& child);

    const unsigned processors_;
    const Clock::duration quantum_;
    const Clock::duration tick_;
    std::mutex mutex_;
    std::vector<Reader> readers_;  // in the order they came
    Clock::time_point lastShare_;
    bool killed_ = false;
};

// A reader as RunningReaders weighs it: the CPU time it has taken, and whether it runs now.
struct ReaderShare {
    std::chrono::nanoseconds cpu;
    bool running;
};

// Which of `readers` (in the order they came) run from now on: at most `processors`, those that
// have taken the least CPU time, the earlier one first where two took the same; a running one
// keeps its processor until a paused one has taken `quantum` less than it.
std::vector<bool> ChooseRunning(const std::vector<ReaderShare>& readers, unsigned processors,
                                std::chrono::nanoseconds quantum);

}  // namespace platform::htmltree
