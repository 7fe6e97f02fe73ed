#include "platform/html/RunningReaders.h"

#include <signal.h>
#include <algorithm>
#include <optional>

#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessCpuTime.h"

namespace platform::htmltree {
std::vector<bool> ChooseRunning(const std::vector<ReaderShare>& readers, unsigned processors,
                                std::chrono::nanoseconds quantum) {
    std::vector<bool> run;
    for (const ReaderShare& reader : readers) run.push_back(reader.running);
    // Ordered by the CPU time taken, then by coming.
    const auto before = [&](std::size_t a, std::size_t b) {
        return readers[a].cpu < readers[b].cpu || (readers[a].cpu == readers[b].cpu && a < b);
    };
    // The paused reader to go on next, and the running one to pause next.
    const auto pick = [&](bool running, bool first) -> std::optional<std::size_t> {
        std::optional<std::size_t> picked;
        for (std::size_t i = 0; i < readers.size(); ++i) {
            if (run[i] == running && (!picked || before(i, *picked) == first)) picked = i;
        }
        return picked;
    };
    auto runningCount = static_cast<std::size_t>(std::count(run.begin(), run.end(), true));
    for (; runningCount > processors; --runningCount) run[*pick(true, false)] = false;
    for (; runningCount < processors; ++runningCount) {
        const auto next = pick(false, true);
        if (!next) break;
        run[*next] = true;
    }
    for (;;) {
        const auto next = pick(false, true);
        const auto last = pick(true, false);
        if (!next || !last || readers[*last].cpu < readers[*next].cpu + quantum) break;
        run[*last] = false;
        run[*next] = true;
    }
    return run;
}

RunningReaders::RunningReaders(unsigned processors, Clock::duration quantum, Clock::duration tick)
    : processors_(std::max(processors, 1u)), quantum_(quantum), tick_(tick) {}

bool RunningReaders::Add(ChildProcess& child) {
    std::lock_guard lock(mutex_);
    if (killed_) return false;
    readers_.push_back({&child, Clock::now()});
    ShareNow(Clock::now());
    return true;
}

void RunningReaders::Remove(ChildProcess& child) {
    std::lock_guard lock(mutex_);
    const Reader* reader = Find(child);
    if (!reader) return;
    const bool paused = reader->pausedSince.has_value();
    readers_.erase(readers_.begin() + (reader - readers_.data()));
    if (paused) kill(child.Id(), SIGCONT);
    ShareNow(Clock::now());
}

void RunningReaders::Share() {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (now - lastShare_ >= tick_) ShareNow(now);
}

void RunningReaders::ShareNow(Clock::time_point now) {
    lastShare_ = now;
    const bool anyPaused = std::any_of(readers_.begin(), readers_.end(), [](const Reader& r) { return r.pausedSince; });
    if (!anyPaused && readers_.size() <= processors_) return;
    // A reader that has ended holds no processor and needs none.
    std::vector<Reader*> weighed;
    std::vector<ReaderShare> shares;
    for (Reader& reader : readers_) {
        const auto cpu = ProcessCpuTime(reader.child->Id());
        if (!cpu) continue;
        weighed.push_back(&reader);
        shares.push_back({*cpu, !reader.pausedSince});
    }
    const std::vector<bool> run = ChooseRunning(shares, processors_, quantum_);
    for (std::size_t i = 0; i < weighed.size(); ++i) {
        Reader& reader = *weighed[i];
        if (run[i] && reader.pausedSince) {
            kill(reader.child->Id(), SIGCONT);
            reader.paused += now - *reader.pausedSince;
            reader.pausedSince.reset();
        } else if (!run[i] && !reader.pausedSince) {
            kill(reader.child->Id(), SIGSTOP);
            reader.pausedSince = now;
        }
    }
}

RunningReaders::Clock::duration RunningReaders::Worked(const ChildProcess& child) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    const Reader* reader = Find(child);
    if (!reader) return {};
    const auto paused = reader->paused + (reader->pausedSince ? now - *reader->pausedSince : Clock::duration{});
    return now - reader->added - paused;
}

void RunningReaders::KillAll() {
    std::lock_guard lock(mutex_);
    killed_ = true;
    for (const Reader& reader : readers_) reader.child->Terminate(-1);
}

RunningReaders::Reader* RunningReaders::Find(const ChildProcess& child) {
    const auto reader =
        std::find_if(readers_.begin(), readers_.end(), [&](const Reader& r) { return r.child == &child; });
    return reader == readers_.end() ? nullptr : &*reader;
}

}  // namespace platform::htmltree
