// How long a page of a real site's size waits behind hostile large pages. It starts 16 parses
// (--hostile) of a page that keeps its reader at work up to its CPU limit (many attributes on one
// element, 4 MiB: --mib), waits until they hold every turn large pages may take, then parses a
// 1 MiB page of YouTube search results, and compares its time with the same page's alone. Then it
// stops the hostile parses, or with --finish waits for each and checks that it was unreadable
// within its own CPU limit. Not part of the tests (docs/benchmarks.md).
//
//     html_reader_turns_bench [--hostile N] [--mib M] [--finish]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/LoadAverage.h"
#include "bench/Median.h"
#include "bench/RealPageShapes.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlReaderLimits.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/process/ProcessorCount.h"
#include "tests/support/HostilePages.h"
#include "tests/support/LiveHtmlReaders.h"

namespace {

using namespace std::chrono_literals;
using platform::htmltree::ReaderOutcome;
using platform::htmltree::ReaderRun;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1024 * 1024;
// A few seconds: what a page of a real site's size may wait behind the large ones.
constexpr double kGoalSeconds = 3;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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

const char* OutcomeName(ReaderOutcome outcome) {
    switch (outcome) {
    case ReaderOutcome::Read: return "read";
    case ReaderOutcome::Unreadable: return "unreadable";
    case ReaderOutcome::ReaderFailed: return "reader failed";
    case ReaderOutcome::Stopped: return "stopped";
    }
    return "?";
}

const char* kUsage = "usage: html_reader_turns_bench [--hostile N] [--mib M] [--finish]";

}  // namespace

int main(int argc, char** argv) {
    try {
        int hostileCount = 16;
        std::size_t hostileMiB = 4;
        bool finish = false;
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            if (option == "--finish") {
                finish = true;
            } else if (option == "--hostile" && i + 1 < argc) {
                hostileCount = std::atoi(argv[++i]);
            } else if (option == "--mib" && i + 1 < argc) {
                hostileMiB = static_cast<std::size_t>(std::atoi(argv[++i]));
            } else {
                throw std::runtime_error(kUsage);
            }
        }
        if (hostileCount < 1 || hostileMiB < 2) throw std::runtime_error(kUsage);

        const auto turns = platform::htmltree::ReaderTurnCounts();
        std::printf("load average before: %s; %u processors, %u turns, %u of them for large pages\n",
                    LoadAverage().c_str(), platform::ProcessorCount(), turns.all, turns.large);
        const std::string benign = RealPageShapes().front().page(kMiB);
        const std::string hostile = HostileShapePage(HostileShape::ManyAttributes, hostileMiB * kMiB).html;
        const double hostileLimit = std::ceil(platform::htmltree::ReaderCpuSeconds(hostile.size()));

        std::vector<double> alone;
        for (int i = 0; i < 3; ++i) {
            const Timed timed = Read(benign);
            if (timed.run.outcome != ReaderOutcome::Read)
                throw std::runtime_error("the benign page was not read alone");
            alone.push_back(timed.seconds);
        }
        const double aloneSeconds = Median(alone);
        std::printf("benign page (%s, %.2f MiB) alone: %.2f s (median of 3)\n", RealPageShapes().front().name,
                    static_cast<double>(benign.size()) / kMiB, aloneSeconds);

        std::vector<Timed> hostileRuns(static_cast<std::size_t>(hostileCount));
        std::vector<std::thread> hostileParses;
        std::atomic<int> answered{0};
        const auto hostileStart = Clock::now();
        for (Timed& timed : hostileRuns) {
            hostileParses.emplace_back([&timed, &hostile, &answered] {
                timed = Read(hostile);
                ++answered;
            });
        }
        while (LiveHtmlReaders() < turns.large && SecondsSince(hostileStart) < 60) std::this_thread::sleep_for(10ms);
        std::printf("%d hostile parses of %zu MiB (CPU limit %.0f s each): %zu readers at work after %.2f s\n",
                    hostileCount, hostileMiB, hostileLimit, LiveHtmlReaders(), SecondsSince(hostileStart));

        const Timed behind = Read(benign);
        const double waited = behind.seconds - aloneSeconds;
        std::printf("benign page behind them: %s after %.2f s (its reader's CPU %.2f s), %.2f s more than alone\n",
                    OutcomeName(behind.run.outcome), behind.seconds,
                    behind.run.usage ? behind.run.usage->cpuSeconds : 0.0, waited);
        std::printf("hostile parses answered by then: %d of %d\n", answered.load(), hostileCount);
        bool met = behind.run.outcome == ReaderOutcome::Read && waited <= kGoalSeconds;

        if (!finish) platform::StopHtmlParsing();
        for (std::thread& parse : hostileParses) parse.join();
        if (finish) {
            int unreadable = 0;
            double mostCpu = 0;
            double longest = 0;
            for (const Timed& timed : hostileRuns) {
                const bool byItsLimit = timed.run.outcome == ReaderOutcome::Unreadable && timed.run.usage &&
                                        timed.run.usage->cpuSeconds < hostileLimit + 1;
                if (byItsLimit) ++unreadable;
                if (timed.run.usage) mostCpu = std::max(mostCpu, timed.run.usage->cpuSeconds);
                longest = std::max(longest, timed.seconds);
            }
            std::printf(
                "hostile parses unreadable within their CPU limit: %d of %d (most CPU %.2f s of %.0f s; "
                "the last answered after %.1f s)\n",
                unreadable, hostileCount, mostCpu, hostileLimit, longest);
            met = met && unreadable == hostileCount;
        }
        std::printf("load average after: %s\n", LoadAverage().c_str());
        std::printf("verdict: %s: the benign page waited %.2f s behind %d hostile pages%s, goal at most %.0f s\n",
                    met ? "met" : "MISSED", waited, hostileCount,
                    finish ? " and each hostile page was unreadable within its limit" : "", kGoalSeconds);
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "html_reader_turns_bench: %s\n", e.what());
        return 2;
    }
}
