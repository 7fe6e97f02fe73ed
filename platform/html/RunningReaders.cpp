#include "platform/html/RunningReaders.h"

#include <signal.h>
#include <algorithm>
#include <optional>

#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessCpuTime.h"
#include "platform/process/ProcessCpuWait.h"

namespace platform::htmltree {

namespace {

// Gives at most `free` more processors to `candidates`, those that have taken the least CPU time
// first (the earlier where two took the same), where a running one keeps its processor until a
// paused one has taken `quantum` less than it.
void GiveByCpu(const std::vector<ReaderShare>& readers, std::vector<std::size_t> candidates, std::size_t free,
               std::chrono::nanoseconds quantum, std::vector<bool>& run) {
    const auto byCpu = [&](std::size_t a, std::size_t b) { return readers[a].cpu < readers[b].cpu; };
    std::stable_sort(candidates.begin(), candidates.end(), byCpu);
    const auto give = [&](std::size_t i) {
        if (free > 0 && !run[i]) {
            run[i] = true;
            --free;
        }
    };
    for (const std::size_t i : candidates) {
        if (readers[i].running) give(i);
    }
    for (const std::size_t i : candidates) give(i);
    // A paused one, the least CPU first, takes the processor of a running one, the most first,
    // that has taken the quantum more.
    auto next = candidates.begin();
    auto last = candidates.end();
    for (;;) {
        while (next != last && run[*next]) ++next;
        while (last != next && !run[*(last - 1)]) --last;
        if (next == last || readers[*(last - 1)].cpu < readers[*next].cpu + quantum) break;
        run[*--last] = false;
        run[*next++] = true;
    }
}

}  // namespace

std::vector<bool> ChooseRunning(const std::vector<ReaderShare>& readers, unsigned processors, unsigned withinAtOnce,
                                std::chrono::nanoseconds realPage, std::chrono::nanoseconds quantum) {
    std::vector<bool> run(readers.size(), false);
    std::vector<std::size_t> within;
    std::vector<std::size_t> past;
    for (std::size_t i = 0; i < readers.size(); ++i) (readers[i].cpu < realPage ? within : past).push_back(i);
    if (within.empty()) {
        GiveByCpu(readers, past, processors, quantum, run);
        return run;
    }
    run[within.front()] = true;
    run[within.back()] = true;
    const std::size_t atOnce = std::max(std::min(processors, withinAtOnce), 2u);
    if (within.size() > 2) {
        GiveByCpu(readers, {within.begin() + 1, within.end() - 1}, atOnce - 2, quantum, run);
    }
    return run;
}

RunningReaders::RunningReaders(unsigned processors, Clock::duration realPage, Clock::duration quantum,
                               Clock::duration tick)
    : processors_(std::max(processors, 1u)), realPage_(realPage), quantum_(quantum), tick_(tick) {}

bool RunningReaders::Add(ChildProcess& child, std::uint64_t place) {
    std::lock_guard lock(mutex_);
    if (killed_) return false;
    const auto after = std::find_if(readers_.begin(), readers_.end(), [&](const Reader& r) { return r.place > place; });
    readers_.insert(after, {&child, place, Clock::now()});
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
    // A reader that has ended holds no processor and needs none.
    std::vector<Reader*> weighed;
    std::vector<ReaderShare> shares;
    Reader* first = nullptr;
    for (Reader& reader : readers_) {
        const auto cpu = ProcessCpuTime(reader.child->Id());
        if (!cpu) continue;
        weighed.push_back(&reader);
        shares.push_back({*cpu, reader.placed && !reader.pausedSince});
        if (!first && *cpu < realPage_) first = &reader;
    }
    // Until the first reader that waited for processors has gone or passed a real page.
    if (!first || first->child != crowded_) crowded_ = nullptr;
    if (first && !crowded_ && Crowded(*first, now)) crowded_ = first->child;
    const std::vector<bool> run = ChooseRunning(shares, processors_, crowded_ ? 2 : processors_, realPage_, quantum_);
    for (std::size_t i = 0; i < weighed.size(); ++i) {
        Reader& reader = *weighed[i];
        reader.placed = true;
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

bool RunningReaders::Crowded(Reader& reader, Clock::time_point now) {
    const auto waited = ProcessCpuWait(reader.child->Id());
    if (!waited) return false;
    if (!reader.waited) {
        reader.waited = waited;
        reader.waitedAt = now;
        return false;
    }
    const auto looked = now - reader.waitedAt;
    if (looked < tick_) return false;
    const auto waitedSince = *waited - *reader.waited;
    reader.waited = waited;
    reader.waitedAt = now;
    return waitedSince * 4 >= looked;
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
