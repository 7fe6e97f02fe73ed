// How long a page of a real site's size waits among hostile pages, wherever it comes in line, and
// whether pages of ordinary size end in the order they were asked for. For each size of hostile
// page (--hostile-mib, 1.4 and 4 MiB: many attributes on one element, which keep a reader at work
// up to its CPU limit) and each benign page (--benign-mib: 1 MiB of YouTube search results, 2 MiB
// of a timetable's cells) it reads the page among --hostile (N, 5) hostile parses in each case:
//
//   first    the hostile parses started 100 ms after the page's reader
//   young    the page started 0.5 s after them, their readers young
//   past     the page started once each of their readers has worked past a real page's CPU time
//   between  N hostile parses, the page 0.5 s later, N more 0.5 s after it
//   stream   2N hostile parses, one every 0.5 s, the page at 3 s among them
//   crowd    twice as many hostile parses as processors, the page 0.5 s after them: more readers
//            than processors on any machine
//
// Each is judged against the page's time alone, read just before and just after the cases of each
// hostile size, so that a load that moves meanwhile moves both. The page waits for each other
// reader at most until that one has taken the page's own CPU time, shared over the processors the
// readers get: so its time more than alone is at most as many times its time alone as there were
// other readers, over those processors, counted in the page's own processor alone (the readers'
// CPU time a second while it was read, over the page's alone). It prints the other readers' CPU
// time meanwhile, what the share let them take from it, and how far the one that got furthest was
// past the page's own CPU time when it was read. The case "order" then asks for --order
// (200) pages of 200 KB at once and counts the pairs that ended more than 50 ms out of the order
// in which they were asked: at most by the time the pages that hold turns beside one take alone.
//
// With --busy N, N busy loops a processor run beside it all, each a program in a session of its
// own, as other programs keep a machine busy. With --finish it waits for the hostile parses of the
// case "past" and checks that each was unreadable within its own CPU limit. Not part of the tests
// (docs/benchmarks.md); run it on all processors and under `taskset -c 0,1`, quiet and with --busy.
//
//     html_reader_turns_bench [--hostile N] [--hostile-mib 1.4,4] [--benign-mib 1,2] [--busy N]
//                             [--cases first,young,past,between,stream,crowd,order] [--order N] [--finish]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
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
#include "platform/process/ChildProcess.h"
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
// Beside busy loops a page's time alone moves by seconds. As many again after the hostile parses.
constexpr int kAloneRuns = 3;
// How much later than the page's reader the hostile ones start, when they come after it.
constexpr auto kHostileLater = 100ms;
// How far apart the parses come in the cases young, between, stream and crowd.
constexpr auto kApart = 500ms;
// When the page comes in the stream.
constexpr auto kPageInTheStream = 3s;
// The order of pages of ordinary size: their size, and by how much more than this two ended out of
// the order they were asked in to count.
constexpr std::size_t kOrdinaryBytes = 200 * 1024;
constexpr double kOutOfOrder = 0.05;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// "1.23 s", for a message.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

double CpuSeconds(pid_t pid) {
    return std::chrono::duration<double>(platform::ProcessCpuTime(pid).value_or(0ns)).count();
}

const char* OutcomeName(ReaderOutcome outcome) {
    switch (outcome) {
    case ReaderOutcome::Read: return "read";
    case ReaderOutcome::Unreadable: return "unreadable";
    case ReaderOutcome::ReaderFailed: return "reader failed";
    case ReaderOutcome::Stopped: return "stopped";
    }
    return "?";
}

// What became of a read, and why when it was not read: "unreadable (exit code 137, its reader's CPU
// 1.20 s)", "reader failed: ... cannot be started: ...".
std::string Outcome(const ReaderRun& run) {
    std::string text = OutcomeName(run.outcome);
    if (run.outcome == ReaderOutcome::Read) return text;
    if (!run.failure.empty()) return text + ": " + run.failure;
    std::string facts;
    if (run.exitCode) facts = "exit code " + std::to_string(*run.exitCode);
    if (run.usage)
        facts += (facts.empty() ? "" : ", ") + std::string("its reader's CPU ") + Seconds(run.usage->cpuSeconds);
    return facts.empty() ? text : text + " (" + facts + ")";
}

// A read and what the readers took meanwhile.
struct Timed {
    ReaderRun run;
    double seconds = 0;
    // The CPU time the other readers took while it was read, and how many were at work.
    double othersCpu = 0;
    std::size_t others = 0;
    // How far the other reader that got furthest was past the page's own CPU time, or past its own
    // when the page came should that have been more, once the page was read.
    double mostAhead = 0;
};

// Reads the page, and with `others` the CPU time of the other readers of this process before and
// after: a look through /proc that takes a while.
Timed Read(const std::string& page, bool others = true) {
    if (!others) {
        const auto start = Clock::now();
        Timed timed{platform::htmltree::RunHtmlReader(page)};
        timed.seconds = SecondsSince(start);
        return timed;
    }
    std::map<pid_t, double> before;
    for (const pid_t pid : LiveHtmlReaderIds()) before[pid] = CpuSeconds(pid);
    const auto start = Clock::now();
    Timed timed{platform::htmltree::RunHtmlReader(page)};
    timed.seconds = SecondsSince(start);
    // Its own reader has been reaped: those left are the others, those that came meanwhile too.
    const double ownCpu = timed.run.usage ? timed.run.usage->cpuSeconds : 0;
    std::set<pid_t> seen;
    for (const auto& [pid, cpu] : before) seen.insert(pid);
    for (const pid_t pid : LiveHtmlReaderIds()) {
        seen.insert(pid);
        const auto found = before.find(pid);
        const double came = found == before.end() ? 0 : found->second;
        const double cpu = CpuSeconds(pid);
        timed.othersCpu += cpu - came;
        timed.mostAhead = std::max(timed.mostAhead, cpu - std::max(came, ownCpu));
    }
    timed.others = seen.size();
    return timed;
}

// A parse on a thread of its own, which its end stops; with `others`, the other readers' CPU time
// meanwhile.
class Parse : public TThread {
public:
    explicit Parse(const std::string& page, bool others = true) : TThread(false), page_(page), others_(others) {}
    Timed timed;
    Clock::time_point asked;
    Clock::time_point ended;
    std::atomic<bool> done{false};

protected:
    void Execute() override {
        asked = Clock::now();
        timed = Read(page_, others_);
        ended = Clock::now();
        done = true;
    }

private:
    const std::string& page_;
    const bool others_;
};

using Parses = std::vector<ThreadPtr<Parse>>;

void Start(Parses& parses, int count, const std::string& page) {
    for (int i = 0; i < count; ++i) parses.push_back(MakeThread<Parse>(page));
}

void Stop(Parses& parses) {
    for (const auto& parse : parses) parse->Terminate();
    parses.clear();
}

// Busy loops, each a program in a session of its own, as other programs keep a machine busy: the
// kernel shares a busy machine's processors between sessions first. They end with this program.
class BusyLoops {
public:
    explicit BusyLoops(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            int error = 0;
            auto loop = platform::ChildProcess::Start({"sh", "-c", "while :; do :; done"}, "", error,
                                                      platform::ChildStreams::OutputAndErrors,
                                                      platform::ChildLifetime::EndsWithStartingThread);
            if (!loop) throw std::runtime_error("a busy loop cannot be started: error " + std::to_string(error));
            loops_.push_back(std::move(loop));
        }
    }

private:
    std::vector<std::unique_ptr<platform::ChildProcess>> loops_;
};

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

std::set<std::string> Names(const std::string& list) {
    std::set<std::string> names;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) names.insert(item);
    return names;
}

struct BenignPage {
    std::string name;
    std::string page;
    // Its times alone, and its reader's CPU then, beside the hostile parses of one size.
    std::vector<double> alone;
    std::vector<double> aloneCpu;

    double Alone() const { return Median(alone); }
    // The share of a processor its reader got alone.
    double AloneProcessors() const { return Median(aloneCpu) / Median(alone); }
};

// Reads the page alone kAloneRuns times.
void ReadAlone(BenignPage& page) {
    for (int i = 0; i < kAloneRuns; ++i) {
        const Timed timed = Read(page.page);
        if (timed.run.outcome != ReaderOutcome::Read || !timed.run.usage) {
            throw std::runtime_error("the benign page was not read alone: " + Outcome(timed.run));
        }
        page.alone.push_back(timed.seconds);
        page.aloneCpu.push_back(timed.run.usage->cpuSeconds);
    }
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

// A benign page's read in one case, judged once its times alone are in.
struct Measured {
    std::string place;
    const BenignPage* page;
    Timed timed;
};

// The page's line and verdict: its time more than alone, against as many times its time alone as
// there were other readers, over the processors the readers got counted in the page's alone. And
// how far another reader got past the page's own CPU time: while readers outnumber the processors,
// at most a quantum or two and a tick (a reader may run a quantum ahead beside the page, and a tick
// past its turn); with processors free, one that runs beside the page takes nothing from it.
void Report(const Measured& measured, Verdicts& verdicts) {
    const BenignPage& page = *measured.page;
    const Timed& timed = measured.timed;
    const double more = (timed.seconds - page.Alone()) / page.Alone();
    const double ownCpu = timed.run.usage ? timed.run.usage->cpuSeconds : 0;
    const double processors = (ownCpu + timed.othersCpu) / timed.seconds / page.AloneProcessors();
    const double bound = static_cast<double>(timed.others) / std::max(processors, 1.0);
    std::printf(
        "    %-8s %.2f MiB %s: %s after %.2f s (its reader's CPU %.2f s; %zu other readers' %.2f s meanwhile, the "
        "furthest %.2f s past its CPU; %.1f processors), %.2fx its time alone more than alone, at most %.2fx: %s\n",
        measured.place.c_str(), static_cast<double>(page.page.size()) / kMiB, page.name.c_str(),
        Outcome(timed.run).c_str(), timed.seconds, ownCpu, timed.others, timed.othersCpu, timed.mostAhead, processors,
        more, bound, verdicts(timed.run.outcome == ReaderOutcome::Read && more <= bound));
}

// The page among hostile parses that come at `hostileAt` (from the start), the page at `pageAt`:
// those due after the page has been read do not come.
Timed ReadAmong(const std::string& page, const std::string& hostile, std::vector<Clock::duration> hostileAt,
                Clock::duration pageAt) {
    std::sort(hostileAt.begin(), hostileAt.end());
    const auto start = Clock::now();
    Parses parses;
    Parses read;
    for (const auto at : hostileAt) {
        if (read.empty() && at > pageAt) {
            std::this_thread::sleep_until(start + pageAt);
            Start(read, 1, page);
        }
        std::this_thread::sleep_until(start + at);
        if (!read.empty() && read.front()->done) break;
        Start(parses, 1, hostile);
    }
    if (read.empty()) {
        std::this_thread::sleep_until(start + pageAt);
        Start(read, 1, page);
    }
    read.front()->WaitFor();
    Timed timed = read.front()->timed;
    Stop(parses);
    return timed;
}

// The page first, the hostile parses 100 ms after its reader is at work.
Timed ReadFirst(const std::string& page, const std::string& hostile, int hostileCount) {
    Parses read;
    const auto start = Clock::now();
    Start(read, 1, page);
    while (LiveHtmlReaders() == 0 && !read.front()->done && SecondsSince(start) < 60) {
        std::this_thread::sleep_for(1ms);
    }
    if (LiveHtmlReaders() == 0 && !read.front()->done) {
        throw std::runtime_error("the page's reader did not start within a minute");
    }
    std::this_thread::sleep_for(kHostileLater);
    Parses parses;
    Start(parses, hostileCount, hostile);
    read.front()->WaitFor();
    Timed timed = read.front()->timed;
    Stop(parses);
    return timed;
}

// Starts the hostile parses and waits until each of their readers has worked past a real page's
// CPU time, however long a busy machine takes; their readers.
std::vector<pid_t> HostilePast(Parses& parses, const std::string& hostile, int hostileCount, unsigned turns,
                               double& pastAfter) {
    const auto hostileStart = Clock::now();
    Start(parses, hostileCount, hostile);
    const auto atWork = std::min<std::size_t>(static_cast<std::size_t>(hostileCount), turns);
    constexpr double kStartPatience = 60;
    while (LiveHtmlReaders() < atWork && SecondsSince(hostileStart) < kStartPatience) {
        std::this_thread::sleep_for(10ms);
    }
    const std::vector<pid_t> readers = LiveHtmlReaderIds();
    if (readers.size() < atWork) {
        throw std::runtime_error("only " + std::to_string(readers.size()) + " of " + std::to_string(atWork) +
                                 " hostile readers had started after " + Seconds(SecondsSince(hostileStart)));
    }
    const auto past = [&] {
        return std::all_of(readers.begin(), readers.end(),
                           [](pid_t pid) { return platform::ProcessCpuTime(pid).value_or(0s) >= kRealPageCpu; });
    };
    const auto answered = [&]() -> const Parse* {
        const auto done = std::find_if(parses.begin(), parses.end(), [](const auto& p) { return p->done.load(); });
        return done == parses.end() ? nullptr : done->get();
    };
    constexpr double kPatience = 600;
    while (!past() && !answered() && SecondsSince(hostileStart) < kPatience) std::this_thread::sleep_for(10ms);
    if (!past()) {
        std::string cpu;
        for (const pid_t pid : readers) cpu += (cpu.empty() ? "" : ", ") + Seconds(CpuSeconds(pid));
        std::string why = "after " + Seconds(SecondsSince(hostileStart)) + " their CPU times were " + cpu + ", ";
        if (const Parse* parse = answered()) {
            why += "and a hostile parse was answered after " + Seconds(parse->timed.seconds) + ": " +
                   Outcome(parse->timed.run);
        } else {
            why += "the longest the benchmark waits for them";
        }
        throw std::runtime_error("the hostile readers did not all work past a real page's " +
                                 std::to_string(kRealPageCpu.count()) + " s of CPU: " + why);
    }
    pastAfter = SecondsSince(hostileStart);
    return readers;
}

// Whether the hostile parses of the case "past" were each unreadable within their CPU limit.
void Finish(Parses& parses, double hostileLimit, Verdicts& verdicts) {
    int unreadable = 0;
    double mostCpu = 0;
    double longest = 0;
    for (const auto& parse : parses) {
        parse->WaitFor();
        const Timed& timed = parse->timed;
        const bool byItsLimit = timed.run.outcome == ReaderOutcome::Unreadable && timed.run.usage &&
                                timed.run.usage->cpuSeconds < hostileLimit + 1;
        if (byItsLimit) ++unreadable;
        if (timed.run.usage) mostCpu = std::max(mostCpu, timed.run.usage->cpuSeconds);
        longest = std::max(longest, timed.seconds);
    }
    std::printf(
        "    hostile parses unreadable within their CPU limit: %d of %zu (most CPU %.2f s of %.0f s; the last "
        "answered after %.1f s): %s\n",
        unreadable, parses.size(), mostCpu, hostileLimit, longest,
        verdicts(unreadable == static_cast<int>(parses.size())));
}

// Asks for `count` pages of ordinary size at once and judges the order in which they ended: a page
// is overtaken at most by the pages that hold turns beside it, each taking about its time alone.
void Order(int count, unsigned turns, Verdicts& verdicts) {
    BenignPage ordinary = MakeBenign(static_cast<double>(kOrdinaryBytes) / kMiB);
    ReadAlone(ordinary);
    Parses parses;
    for (int i = 0; i < count; ++i) parses.push_back(MakeThread<Parse>(ordinary.page, false));
    for (const auto& parse : parses) parse->WaitFor();
    std::vector<const Parse*> asked;
    int unread = 0;
    double mostCpu = 0;
    for (const auto& parse : parses) {
        asked.push_back(parse.get());
        if (parse->timed.run.outcome != ReaderOutcome::Read) ++unread;
        if (parse->timed.run.usage) mostCpu = std::max(mostCpu, parse->timed.run.usage->cpuSeconds);
    }
    std::sort(asked.begin(), asked.end(), [](const Parse* a, const Parse* b) { return a->asked < b->asked; });
    long pairs = 0;
    long outOfOrder = 0;
    double worst = 0;
    double worstApart = 0;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        for (std::size_t j = i + 1; j < asked.size(); ++j) {
            ++pairs;
            const double by = std::chrono::duration<double>(asked[i]->ended - asked[j]->ended).count();
            if (by > kOutOfOrder) ++outOfOrder;
            if (by > worst) {
                worst = by;
                worstApart = std::chrono::duration<double>(asked[j]->asked - asked[i]->asked).count();
            }
        }
    }
    std::printf(
        "\n%d pages of %.0f KB (%s) asked for at once, alone %s s (its reader's CPU %s s, at most %.2f s among them): "
        "%d not read; %ld of %ld "
        "pairs ended more than %.0f ms out of the order they were asked in, the worst by %.3f s (asked %.3f s "
        "apart), at most %.2f s: %s\n",
        count, static_cast<double>(kOrdinaryBytes) / 1024, ordinary.name.c_str(),
        MedianWithRange(ordinary.alone).c_str(), MedianWithRange(ordinary.aloneCpu).c_str(), mostCpu, unread,
        outOfOrder, pairs, kOutOfOrder * 1000, worst, worstApart, turns * ordinary.Alone(),
        verdicts(unread == 0 && worst <= turns * ordinary.Alone()));
}

const char* kUsage =
    "usage: html_reader_turns_bench [--hostile N] [--hostile-mib 1.4,4] [--benign-mib 1,2] [--busy N] "
    "[--cases first,young,past,between,stream,crowd,order] [--order N] [--finish]";

}  // namespace

int main(int argc, char** argv) {
    try {
        int hostileCount = 5;
        std::string hostileSizes = "1.4,4";
        std::string benignSizes = "1,2";
        int busyPerProcessor = 0;
        std::string caseList = "first,young,past,between,stream,crowd,order";
        int orderCount = 200;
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
            } else if (option == "--cases" && i + 1 < argc) {
                caseList = argv[++i];
            } else if (option == "--order" && i + 1 < argc) {
                orderCount = IntegerOption(argv[++i], kUsage);
            } else {
                throw std::runtime_error(kUsage);
            }
        }
        const std::set<std::string> cases = Names(caseList);
        for (const std::string& name : cases) {
            if (!std::set<std::string>{"first", "young", "past", "between", "stream", "crowd", "order"}.count(name)) {
                throw std::runtime_error("no case " + name + "; " + kUsage);
            }
        }
        if (hostileCount < 1 || busyPerProcessor < 0 || orderCount < 2) throw std::runtime_error(kUsage);

        // Time enough for hostile readers to work past a real page on a machine too busy for their
        // own wall-clock deadline: the benign page's time is what is measured.
        platform::htmltree::SetReaderWallDeadlineForTesting(std::chrono::minutes(10));
        const unsigned turns = platform::htmltree::ReaderTurnCount();
        const unsigned processors = platform::htmltree::ReaderProcessors();
        const unsigned loops = static_cast<unsigned>(busyPerProcessor) * processors;
        const BusyLoops busy(loops);
        // A crowd: twice the processors, as many as the turns leave beside the page.
        const int crowd = static_cast<int>(std::min(2 * processors, turns - 1));
        std::printf(
            "load average before: %s; %u processors, %u turns, a share's quantum %lld ms; %u busy loops beside it, "
            "each a program in a session of its own, and %.1f threads of other programs running on average\n",
            LoadAverage().c_str(), processors, turns,
            static_cast<long long>(platform::htmltree::kReaderQuantum.count()), loops, OtherRunningThreads(loops));
        std::vector<BenignPage> benign;
        for (const double mib : Sizes(benignSizes)) benign.push_back(MakeBenign(mib));

        Verdicts verdicts;
        const bool anyPage = cases.size() > cases.count("order");
        for (const double hostileMiB : anyPage ? Sizes(hostileSizes) : std::vector<double>{}) {
            const std::string hostile =
                HostileShapePage(HostileShape::ManyAttributes, static_cast<std::size_t>(hostileMiB * kMiB)).html;
            const double hostileLimit = std::ceil(platform::htmltree::ReaderCpuSeconds(hostile.size()));
            std::printf("\n%d hostile parses of %.1f MiB (CPU limit %.0f s each), %d in a crowd:\n", hostileCount,
                        hostileMiB, hostileLimit, crowd);
            for (BenignPage& page : benign) {
                page.alone.clear();
                page.aloneCpu.clear();
                ReadAlone(page);
            }

            std::vector<Measured> measured;
            const auto every = [](int count, Clock::duration from) {
                std::vector<Clock::duration> at;
                for (int i = 0; i < count; ++i) at.push_back(from + i * kApart);
                return at;
            };
            for (const BenignPage& page : benign) {
                if (cases.count("first")) {
                    measured.push_back({"first", &page, ReadFirst(page.page, hostile, hostileCount)});
                }
                if (cases.count("young")) {
                    const std::vector<Clock::duration> at(static_cast<std::size_t>(hostileCount), 0s);
                    measured.push_back({"young", &page, ReadAmong(page.page, hostile, at, kApart)});
                }
                if (cases.count("between")) {
                    std::vector<Clock::duration> at(static_cast<std::size_t>(hostileCount), 0s);
                    at.insert(at.end(), static_cast<std::size_t>(hostileCount), 2 * kApart);
                    measured.push_back({"between", &page, ReadAmong(page.page, hostile, at, kApart)});
                }
                if (cases.count("stream")) {
                    measured.push_back({"stream", &page,
                                        ReadAmong(page.page, hostile, every(2 * hostileCount, 0s), kPageInTheStream)});
                }
                if (cases.count("crowd")) {
                    const std::vector<Clock::duration> at(static_cast<std::size_t>(crowd), 0s);
                    measured.push_back({"crowd", &page, ReadAmong(page.page, hostile, at, kApart)});
                }
            }
            if (cases.count("past")) {
                Parses parses;
                double pastAfter = 0;
                const std::vector<pid_t> readers = HostilePast(parses, hostile, hostileCount, turns, pastAfter);
                std::printf("  past: %zu hostile readers each past a real page's %lld s of CPU after %.2f s\n",
                            readers.size(), static_cast<long long>(kRealPageCpu.count()), pastAfter);
                for (const BenignPage& page : benign) measured.push_back({"past", &page, Read(page.page)});
                if (finish) {
                    Finish(parses, hostileLimit, verdicts);
                } else {
                    Stop(parses);
                }
            }
            for (BenignPage& page : benign) {
                ReadAlone(page);
                std::printf(
                    "  %.2f MiB %s alone: %s s, %.2f processors (median of %zu reads, half before and half after "
                    "them)\n",
                    static_cast<double>(page.page.size()) / kMiB, page.name.c_str(),
                    MedianWithRange(page.alone).c_str(), page.AloneProcessors(), page.alone.size());
            }
            for (const Measured& m : measured) Report(m, verdicts);
        }
        if (cases.count("order")) Order(orderCount, turns, verdicts);
        std::printf("\nload average after: %s\n", LoadAverage().c_str());
        std::printf(
            "verdict: %s: every benign page took at most as many times its time alone more than alone as there were "
            "other readers, over the processors they got%s%s\n",
            verdicts.ExitCode() == kAllMet ? "met" : "missed",
            cases.count("order") ? ", and pages of ordinary size ended in the order asked" : "",
            finish ? ", and each hostile page was unreadable within its limit" : "");
        return verdicts.ExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "html_reader_turns_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
