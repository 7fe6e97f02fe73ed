// How long a page of a real site's size waits behind hostile pages. For each size of hostile page
// (--hostile-mib, 1.4 and 4 MiB: many attributes on one element, which keep a reader at work up to
// its CPU limit) it parses each benign page (--benign-mib: 1 MiB of YouTube search results, 2 MiB of
// a timetable's cells) with --hostile parses of it (5: the program has at most six parses in
// flight) three times: started 100 ms after the page's reader; started 0.5 s before the page, their
// readers still within the CPU time a real page needs (kRealPageCpu); and started before it, each
// of their readers past that time. It compares the page's time with its time alone, read just
// before those hostile parses and again just after them, so that a load that moves meanwhile moves
// both. It prints the CPU time the hostile readers took while the page was read: what the share
// let them take from it.
// With --busy N, N busy loops a processor run beside it all, the pages alone included; it prints
// them and the threads of other programs that run beside it. Then it stops the hostile parses, or
// with --finish waits for those started before the pages and checks that each was unreadable
// within its own CPU limit. Not part of the tests (docs/benchmarks.md); run it on all processors
// and under `taskset -c 0,1`, quiet and with --busy 2.
//
//     html_reader_turns_bench [--hostile N] [--hostile-mib 1.4,4] [--benign-mib 1,2] [--busy N] [--goal S] [--finish]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/LoadAverage.h"
#include "bench/Median.h"
#include "bench/OptionPairs.h"
#include "bench/RealPageShapes.h"
#include "bench/Verdicts.h"
#include "platform/html/HtmlReaderLimits.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/html/RunningReaders.h"
#include "platform/process/ProcessCpuTime.h"
#include "platform/thread/Thread.h"
#include "tests/support/HostilePages.h"
#include "tests/support/LiveHtmlReaders.h"

namespace {

using namespace std::chrono_literals;
using platform::htmltree::kRealPageCpu;
using platform::htmltree::ReaderOutcome;
using platform::htmltree::ReaderRun;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024 * 1024;
// Beside busy loops a page's time alone moves by seconds: its reader waits for this program's
// thread at every pipe's worth of page and answer. As many again after the hostile parses.
constexpr int kAloneRuns = 3;
// How much later than the page's reader the hostile ones start, when they come after it.
constexpr auto kHostileLater = 100ms;
// How much later than the hostile parses the page starts, when it comes while they are young.
constexpr auto kPageLater = 500ms;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// "1.23 s", for a message.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

struct Timed {
    ReaderRun run;
    double seconds = 0;
};

Timed Read(const std::string& page) {
    const auto start = Clock::now();
    Timed timed{platform::htmltree::RunHtmlReader(page)};
    timed.seconds = SecondsSince(start);
    return timed;
}

// A parse on a thread of its own, which its end stops.
class Parse : public TThread {
public:
    explicit Parse(const std::string& page) : TThread(false), page_(page) {}
    Timed timed;
    std::atomic<bool> done{false};

protected:
    void Execute() override {
        timed = Read(page_);
        done = true;
    }

private:
    const std::string& page_;
};

using Parses = std::vector<ThreadPtr<Parse>>;

// Loops that keep processors busy while they last, as other programs would.
class BusyLoops {
public:
    explicit BusyLoops(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            loops_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {}
            });
        }
    }
    ~BusyLoops() {
        stop_ = true;
        for (std::thread& loop : loops_) loop.join();
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> loops_;
};

const char* OutcomeName(ReaderOutcome outcome) {
    switch (outcome) {
    case ReaderOutcome::Read: return "read";
    case ReaderOutcome::Unreadable: return "unreadable";
    case ReaderOutcome::ReaderFailed: return "reader failed";
    case ReaderOutcome::Stopped: return "stopped";
    }
    return "?";
}

std::vector<double> Sizes(const std::string& list) {
    std::vector<double> sizes;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        const double mib = NumberOption(item, ("not a size in MiB: " + item).c_str());
        if (!(mib > 0)) throw std::runtime_error("not a size in MiB: " + item);
        sizes.push_back(mib);
    }
    return sizes;
}

struct BenignPage {
    std::string name;
    std::string page;
    // Its times alone beside the hostile parses of one size.
    std::vector<double> alone;
};

// Reads the page alone kAloneRuns times.
void ReadAlone(BenignPage& page) {
    for (int i = 0; i < kAloneRuns; ++i) {
        const Timed timed = Read(page.page);
        if (timed.run.outcome != ReaderOutcome::Read) throw std::runtime_error("the benign page was not read alone");
        page.alone.push_back(timed.seconds);
    }
}

// The CPU time the readers have taken, those that have ended left out.
double CpuSeconds(const std::vector<pid_t>& readers) {
    std::chrono::nanoseconds cpu{};
    for (const pid_t pid : readers) cpu += platform::ProcessCpuTime(pid).value_or(0ns);
    return std::chrono::duration<double>(cpu).count();
}

// The most CPU time one of the readers has taken.
double MostCpuSeconds(const std::vector<pid_t>& readers) {
    std::chrono::nanoseconds most{};
    for (const pid_t pid : readers) most = std::max(most, platform::ProcessCpuTime(pid).value_or(0ns));
    return std::chrono::duration<double>(most).count();
}

// A benign page's read beside hostile parses, judged once its times alone are in.
struct Measured {
    const BenignPage* page;
    Timed timed;
    double hostileCpu;
};

// The CPU time of each reader, for a message.
std::string CpuList(const std::vector<pid_t>& readers) {
    std::string list;
    for (const pid_t pid : readers) {
        const auto cpu = platform::ProcessCpuTime(pid);
        if (!list.empty()) list += ", ";
        list += cpu ? Seconds(std::chrono::duration<double>(*cpu).count()) : "ended";
    }
    return list;
}

// The YouTube results at 1 MiB and under, the denser timetable above.
BenignPage MakeBenign(double mib) {
    const auto shapes = RealPageShapes();
    const auto shape = std::find_if(shapes.begin(), shapes.end(), [&](const RealPageShape& s) {
        return std::string(s.name).starts_with(mib > 1 ? "timetable" : "YouTube");
    });
    if (shape == shapes.end()) throw std::runtime_error("no page shape");
    return {shape->name, shape->page(static_cast<std::size_t>(mib * kMiB))};
}

void Start(Parses& parses, int count, const std::string& page) {
    for (int i = 0; i < count; ++i) parses.push_back(MakeThread<Parse>(page));
}

void Stop(Parses& parses) {
    for (const auto& parse : parses) parse->Terminate();
    parses.clear();
}

// The benign page's line and verdict.
void Report(const Measured& measured, double goal, Verdicts& verdicts) {
    const BenignPage& page = *measured.page;
    const Timed& timed = measured.timed;
    const double waited = timed.seconds - Median(page.alone);
    std::printf(
        "    %.2f MiB %s: %s after %.2f s (its reader's CPU %.2f s; the hostile readers' %.2f s meanwhile), %.2f s "
        "more than alone: %s\n",
        static_cast<double>(page.page.size()) / kMiB, page.name.c_str(), OutcomeName(timed.run.outcome), timed.seconds,
        timed.run.usage ? timed.run.usage->cpuSeconds : 0.0, measured.hostileCpu, waited,
        verdicts(timed.run.outcome == ReaderOutcome::Read && waited <= goal));
}

const char* kUsage =
    "usage: html_reader_turns_bench [--hostile N] [--hostile-mib 1.4,4] [--benign-mib 1,2] [--busy N] [--goal S] "
    "[--finish]";

}  // namespace

int main(int argc, char** argv) {
    try {
        int hostileCount = 5;
        std::string hostileSizes = "1.4,4";
        std::string benignSizes = "1,2";
        int busyPerProcessor = 0;
        // A few seconds: what a page of a real site's size may take beyond its time alone. One far
        // below zero, which no page meets, shows a miss.
        double goal = 3;
        bool finish = false;
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            if (option == "--finish") {
                finish = true;
            } else if (option == "--hostile" && i + 1 < argc) {
                hostileCount = IntegerOption(argv[++i], kUsage);
            } else if (option == "--hostile-mib" && i + 1 < argc) {
                hostileSizes = argv[++i];
            } else if (option == "--benign-mib" && i + 1 < argc) {
                benignSizes = argv[++i];
            } else if (option == "--busy" && i + 1 < argc) {
                busyPerProcessor = IntegerOption(argv[++i], kUsage);
            } else if (option == "--goal" && i + 1 < argc) {
                goal = NumberOption(argv[++i], kUsage);
            } else {
                throw std::runtime_error(kUsage);
            }
        }
        if (hostileCount < 1 || busyPerProcessor < 0) throw std::runtime_error(kUsage);

        // Time enough for hostile readers to work past a real page on a machine too busy for their
        // own wall-clock deadline: the benign page's time is what is measured.
        constexpr auto kHostilePatience = std::chrono::minutes(10);
        platform::htmltree::SetReaderWallDeadlineForTesting(kHostilePatience);
        const unsigned turns = platform::htmltree::ReaderTurnCount();
        const unsigned processors = platform::htmltree::ReaderProcessors();
        const unsigned loops = static_cast<unsigned>(busyPerProcessor) * processors;
        const BusyLoops busy(loops);
        std::printf(
            "load average before: %s; %u processors, %u turns; %u busy loops of its own beside it, and %.1f threads "
            "of other programs running on average\n",
            LoadAverage().c_str(), processors, turns, loops, OtherRunningThreads(loops));
        std::vector<BenignPage> benign;
        for (const double mib : Sizes(benignSizes)) benign.push_back(MakeBenign(mib));

        Verdicts verdicts;
        for (const double hostileMiB : Sizes(hostileSizes)) {
            const std::string hostile =
                HostileShapePage(HostileShape::ManyAttributes, static_cast<std::size_t>(hostileMiB * kMiB)).html;
            const double hostileLimit = std::ceil(platform::htmltree::ReaderCpuSeconds(hostile.size()));
            std::printf("\n%d hostile parses of %.1f MiB (CPU limit %.0f s each):\n", hostileCount, hostileMiB,
                        hostileLimit);
            for (BenignPage& page : benign) {
                page.alone.clear();
                ReadAlone(page);
            }

            std::vector<Measured> hostileAfter;
            for (const BenignPage& page : benign) {
                Parses before;
                const auto pageStart = Clock::now();
                Start(before, 1, page.page);
                // Its reader at work first, however long the machine takes to start it.
                while (LiveHtmlReaders() == 0 && !before.front()->done && SecondsSince(pageStart) < 60) {
                    std::this_thread::sleep_for(1ms);
                }
                if (LiveHtmlReaders() == 0 && !before.front()->done) {
                    throw std::runtime_error("the page's reader did not start within a minute");
                }
                std::this_thread::sleep_for(kHostileLater);
                Parses parses;
                Start(parses, hostileCount, hostile);
                before.front()->WaitFor();
                // Its reader has been reaped: those left are the hostile ones, all started after it.
                hostileAfter.push_back({&page, before.front()->timed, CpuSeconds(LiveHtmlReaderIds())});
                Stop(parses);
            }

            // The page comes while the hostile readers are young: how many were at work then, and
            // the most CPU time one of them had taken.
            std::vector<Measured> hostileYoung;
            std::vector<std::pair<std::size_t, double>> youngWhenItCame;
            for (const BenignPage& page : benign) {
                Parses parses;
                const auto hostileStart = Clock::now();
                Start(parses, hostileCount, hostile);
                std::this_thread::sleep_until(hostileStart + kPageLater);
                const std::vector<pid_t> readers = LiveHtmlReaderIds();
                youngWhenItCame.emplace_back(readers.size(), MostCpuSeconds(readers));
                const double hostileCpu = CpuSeconds(readers);
                Timed timed = Read(page.page);
                hostileYoung.push_back({&page, std::move(timed), CpuSeconds(readers) - hostileCpu});
                Stop(parses);
            }

            Parses parses;
            const auto hostileStart = Clock::now();
            Start(parses, hostileCount, hostile);
            const auto atWork = std::min<std::size_t>(static_cast<std::size_t>(hostileCount), turns);
            constexpr double kStartPatience = 60;
            while (LiveHtmlReaders() < atWork && SecondsSince(hostileStart) < kStartPatience) {
                std::this_thread::sleep_for(10ms);
            }
            const std::vector<pid_t> hostileReaders = LiveHtmlReaderIds();
            if (hostileReaders.size() < atWork) {
                throw std::runtime_error("only " + std::to_string(hostileReaders.size()) + " of " +
                                         std::to_string(atWork) + " hostile readers had started after " +
                                         Seconds(SecondsSince(hostileStart)));
            }
            const auto pastARealPage = [&] {
                return std::all_of(hostileReaders.begin(), hostileReaders.end(), [](pid_t pid) {
                    return platform::ProcessCpuTime(pid).value_or(0s) >= kRealPageCpu;
                });
            };
            const auto answered = [&]() -> const Parse* {
                const auto done =
                    std::find_if(parses.begin(), parses.end(), [](const auto& p) { return p->done.load(); });
                return done == parses.end() ? nullptr : done->get();
            };
            const double patience = std::chrono::duration<double>(kHostilePatience).count();
            while (!pastARealPage() && !answered() && SecondsSince(hostileStart) < patience) {
                std::this_thread::sleep_for(10ms);
            }
            if (!pastARealPage()) {
                std::string why = "after " + Seconds(SecondsSince(hostileStart)) + " their CPU times were " +
                                  CpuList(hostileReaders) + ", ";
                if (const Parse* parse = answered()) {
                    const ReaderRun& run = parse->timed.run;
                    why += "and a hostile parse was answered after " + Seconds(parse->timed.seconds) + ": " +
                           OutcomeName(run.outcome) + ", its reader's CPU " +
                           (run.usage ? Seconds(run.usage->cpuSeconds) : std::string("unknown")) +
                           (run.failure.empty() ? "" : ", " + run.failure);
                } else {
                    why += "the longest the benchmark waits for them";
                }
                throw std::runtime_error("the hostile readers did not all work past a real page's " +
                                         std::to_string(kRealPageCpu.count()) + " s of CPU: " + why);
            }
            const double pastAfter = SecondsSince(hostileStart);
            std::vector<Measured> hostileBefore;
            for (const BenignPage& page : benign) {
                const double hostileCpu = CpuSeconds(hostileReaders);
                Timed timed = Read(page.page);
                hostileBefore.push_back({&page, std::move(timed), CpuSeconds(hostileReaders) - hostileCpu});
            }
            const int answeredByThen = static_cast<int>(
                std::count_if(parses.begin(), parses.end(), [](const auto& p) { return p->done.load(); }));
            if (finish) {
                for (const auto& parse : parses) parse->WaitFor();
            } else {
                Stop(parses);
            }
            for (BenignPage& page : benign) {
                ReadAlone(page);
                std::printf("  %.2f MiB %s alone: %s s (median of %zu reads, half before and half after them)\n",
                            static_cast<double>(page.page.size()) / kMiB, page.name.c_str(),
                            MedianWithRange(page.alone).c_str(), page.alone.size());
            }
            std::printf("  started %lld ms after the page's reader:\n", static_cast<long long>(kHostileLater.count()));
            for (const Measured& measured : hostileAfter) Report(measured, goal, verdicts);
            std::printf("  started %lld ms before the page, their readers young:\n",
                        static_cast<long long>(kPageLater.count()));
            for (std::size_t i = 0; i < hostileYoung.size(); ++i) {
                std::printf("    when it came %zu readers at work, the most CPU among them %.2f s:\n",
                            youngWhenItCame[i].first, youngWhenItCame[i].second);
                Report(hostileYoung[i], goal, verdicts);
            }
            std::printf(
                "  started before the page, %zu readers at work, each past a real page's %lld s of CPU after "
                "%.2f s:\n",
                hostileReaders.size(), static_cast<long long>(kRealPageCpu.count()), pastAfter);
            for (const Measured& measured : hostileBefore) Report(measured, goal, verdicts);
            std::printf("    hostile parses answered by then: %d of %d\n", answeredByThen, hostileCount);
            if (!finish) continue;
            int unreadable = 0;
            double mostCpu = 0;
            double longest = 0;
            for (const auto& parse : parses) {
                const Timed& timed = parse->timed;
                const bool byItsLimit = timed.run.outcome == ReaderOutcome::Unreadable && timed.run.usage &&
                                        timed.run.usage->cpuSeconds < hostileLimit + 1;
                if (byItsLimit) ++unreadable;
                if (timed.run.usage) mostCpu = std::max(mostCpu, timed.run.usage->cpuSeconds);
                longest = std::max(longest, timed.seconds);
            }
            std::printf(
                "    hostile parses unreadable within their CPU limit: %d of %d (most CPU %.2f s of %.0f s; "
                "the last answered after %.1f s): %s\n",
                unreadable, hostileCount, mostCpu, hostileLimit, longest, verdicts(unreadable == hostileCount));
        }
        std::printf("\nload average after: %s\n", LoadAverage().c_str());
        std::printf(
            "verdict: %s: every benign page took at most %.1f s more than alone with %d hostile pages started after "
            "it, just before it and long before it%s\n",
            verdicts.ExitCode() == kAllMet ? "met" : "missed", goal, hostileCount,
            finish ? ", and each hostile page was unreadable within its limit" : "");
        return verdicts.ExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "html_reader_turns_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
