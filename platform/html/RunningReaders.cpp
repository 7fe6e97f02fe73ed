/*
 * Divides the processors among child processes by stopping and continuing them with signals. Add,
 * Remove and Share lead to ShareNow, which brings each reader's time up to date, lets
 * ChooseRunning pick from the CPU times, and sends the signals. ShareNow, Look and Find take no
 * lock themselves, so their callers must hold the mutex. The list holds bare pointers: a child
 * must be removed before it is destroyed.
 */
#include "platform/html/RunningReaders.h"

#include <signal.h>
#include <algorithm>
#include <optional>

#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessCpuTime.h"

namespace platform::htmltree {

// With a quantum of 200 ms and one processor, times of 450, 390 and 210 ms weigh 2, 1 and 1
// quanta, so the second reader runs: the stable sort keeps the earlier of two equals in front.
std::vector<bool> ChooseRunning(const std::vector<std::chrono::nanoseconds>& cpu, unsigned processors,
                                std::chrono::nanoseconds realPage, std::chrono::nanoseconds quantum) {
    std::vector<std::size_t> within;
    std::vector<std::size_t> past;
    for (std::size_t i = 0; i < cpu.size(); ++i) (cpu[i] < realPage ? within : past).push_back(i);
    std::vector<std::size_t>& candidates = within.empty() ? past : within;
    // Whole quanta: the few milliseconds by which readers' starts differ, or a page of ordinary
    // size at work against one just come, never turn the order in which they came.
    const auto quanta = [&](std::size_t i) { return cpu[i] / quantum; };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::size_t a, std::size_t b) { return quanta(a) < quanta(b); });
    std::vector<bool> run(cpu.size(), false);
    const std::size_t running = std::min<std::size_t>(candidates.size(), processors);
    for (std::size_t i = 0; i < running; ++i) run[candidates[i]] = true;
    return run;
}

// At least one processor, or every reader would be paused for good; at least one nanosecond of
// quantum, because ChooseRunning divides by it.
RunningReaders::RunningReaders(unsigned processors, Clock::duration realPage, Clock::duration quantum,
                               Clock::duration tick)
    : processors_(std::max(processors, 1u)),
      realPage_(realPage),
      quantum_(std::max<Clock::duration>(quantum, std::chrono::nanoseconds(1))),
      tick_(tick) {}

bool RunningReaders::Add(ChildProcess& child, std::uint64_t place) {
    std::lock_guard lock(mutex_);
    if (killed_) return false;
    const auto now = Clock::now();
    // Inserting before the first later place keeps the list in line order, on which ChooseRunning
    // relies for equal times.
    const auto after = std::find_if(readers_.begin(), readers_.end(), [&](const Reader& r) { return r.place > place; });
    readers_.insert(after, {&child, place, {}, now});
    ShareNow(now);
    return true;
}

void RunningReaders::Remove(ChildProcess& child) {
    std::lock_guard lock(mutex_);
    const Reader* reader = Find(child);
    if (!reader) return;
    // Find's pointer leads into the vector, so it gives the index here and must not be used after
    // the erase.
    readers_.erase(readers_.begin() + (reader - readers_.data()));
    kill(child.Id(), SIGCONT);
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
    std::vector<std::chrono::nanoseconds> cpu;
    for (Reader& reader : readers_) {
        // Before any pause flag changes below, so that the time since the last look counts by the
        // state the reader was in.
        Look(reader, now);
        const auto taken = ProcessCpuTime(reader.child->Id());
        if (!taken) continue;
        weighed.push_back(&reader);
        cpu.push_back(*taken);
    }
    const std::vector<bool> run = ChooseRunning(cpu, processors_, realPage_, quantum_);
    // The pauses first, so that no more run at once than there are processors.
    for (std::size_t i = 0; i < weighed.size(); ++i) {
        if (!run[i] && !weighed[i]->paused) {
            kill(weighed[i]->child->Id(), SIGSTOP);
            weighed[i]->paused = true;
        }
    }
    for (std::size_t i = 0; i < weighed.size(); ++i) {
        if (!run[i]) continue;
        kill(weighed[i]->child->Id(), SIGCONT);
        weighed[i]->paused = false;
    }
}

void RunningReaders::Look(Reader& reader, Clock::time_point now) const {
    // With a tick of 100 ms a step counts for at most 1 s: a gap of 5 s between two looks adds 1
    // s.
    if (!reader.paused) reader.worked += std::min(now - reader.lookedAt, LongestStep());
    reader.lookedAt = now;
}

RunningReaders::Clock::duration RunningReaders::Worked(const ChildProcess& child) {
    std::lock_guard lock(mutex_);
    Reader* reader = Find(child);
    if (!reader) return {};
    Look(*reader, Clock::now());
    return reader->worked;
}

void RunningReaders::KillAll() {
    std::lock_guard lock(mutex_);
    // Set under the lock that Add takes, so a reader is either in the list and ended here, or
    // refused.
    killed_ = true;
    for (const Reader& reader : readers_) reader.child->Terminate(-1);
}

RunningReaders::Reader* RunningReaders::Find(const ChildProcess& child) {
    const auto reader =
        std::find_if(readers_.begin(), readers_.end(), [&](const Reader& r) { return r.child == &child; });
    return reader == readers_.end() ? nullptr : &*reader;
}

}  // namespace platform::htmltree
