// What HtmlReader's CPU limit leaves real pages: the child's CPU time per MiB (from wait4) for
// pages of real sites' shapes, at sizes up to where the reader's memory or the tree's bounds
// refuse them, and the margin of its limit (platform/html/HtmlReaderLimits.h) over that time. The
// goal is a margin of at least 4 for every page read, so that a machine several times slower or
// busier still reads them. Pages are parsed one at a time; the most CPU of the runs counts. Not part
// of the tests (docs/benchmarks.md).
//
//     html_reader_cpu_bench [--runs N] [--largest MiB]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/LoadAverage.h"
#include "bench/OptionPairs.h"
#include "bench/RealPageShapes.h"
#include "bench/Verdicts.h"
#include "platform/html/HtmlReaderLimits.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/html/HtmlTreeFormat.h"
#include "tests/support/HostilePages.h"

namespace {

using platform::htmltree::ReaderOutcome;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr double kGoal = 4;

// Pages left open around each item, at the sizes sloppy pages have.
std::vector<std::pair<std::string, std::string>> LeftOpenPages() {
    std::vector<std::pair<std::string, std::string>> pages;
    for (const LeftOpen kind : kLeftOpenKinds) {
        for (const std::size_t items : {600, 2000}) {
            pages.emplace_back(std::string(LeftOpenName(kind)) + " left open, " + std::to_string(items) + " items",
                               "<html><body>" + LeftOpenItems(kind, items, [](std::size_t i) {
                                   return "<a href=\"/watch?v=" + std::to_string(i) + "\">video " + std::to_string(i) +
                                          "</a>";
                               }));
        }
    }
    return pages;
}

struct Figures {
    ReaderOutcome outcome = ReaderOutcome::Read;
    int exitCode = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

Figures Worst(const std::string& page, int runs) {
    Figures worst;
    for (int run = 0; run < runs; ++run) {
        const auto result = platform::htmltree::RunHtmlReader(page);
        if (!result.usage) throw std::runtime_error("a reader did not run");
        if (run == 0 || result.usage->cpuSeconds > worst.cpuSeconds) {
            worst = {result.outcome, result.exitCode.value_or(-1), result.usage->cpuSeconds,
                     static_cast<double>(result.usage->peakBytes) / kMiB};
        }
    }
    return worst;
}

const char* Refusal(const Figures& figures) {
    if (figures.outcome == ReaderOutcome::Read) return "read";
    if (figures.exitCode == static_cast<int>(platform::htmltree::ReaderExit::TooLarge)) return "tree too large";
    if (figures.exitCode == 128 + 24) return "CPU limit";
    return "memory limit";
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int runs = 3;
        std::size_t largest = 32;
        const char* const usage = "usage: html_reader_cpu_bench [--runs N] [--largest MiB], each at least 1";
        int largestMiB = static_cast<int>(largest);
        for (const auto& [name, value] : OptionPairs(argc, argv, usage)) {
            if (name == "--runs") runs = IntegerOption(value, usage);
            else if (name == "--largest") largestMiB = IntegerOption(value, usage);
            else throw std::runtime_error(usage);
        }
        if (runs < 1 || largestMiB < 1) throw std::runtime_error(usage);
        largest = static_cast<std::size_t>(largestMiB);

        std::printf("load average before: %s; %d runs a page, the most CPU counts\n", LoadAverage().c_str(), runs);
        std::printf("%-36s %8s %10s %10s %10s %8s %8s  %s\n", "page", "MiB", "CPU s", "s/MiB", "limit s", "margin",
                    "peak MiB", "outcome");
        double smallest = 1e9;
        std::string smallestAt;
        const auto report = [&](const std::string& name, const std::string& page) {
            const Figures figures = Worst(page, runs);
            const double mib = static_cast<double>(page.size()) / kMiB;
            const double limit = std::ceil(platform::htmltree::ReaderCpuSeconds(page.size()));
            const double margin = limit / std::max(figures.cpuSeconds, 1e-3);
            std::printf("%-36s %8.2f %10.2f %10.3f %10.0f %7.1fx %8.0f  %s\n", name.c_str(), mib, figures.cpuSeconds,
                        figures.cpuSeconds / mib, limit, margin, figures.peakMiB, Refusal(figures));
            if (figures.outcome == ReaderOutcome::Read && margin < smallest) {
                smallest = margin;
                smallestAt = name + " at " + std::to_string(static_cast<int>(mib + 0.5)) + " MiB";
            }
        };
        for (const RealPageShape& shape : RealPageShapes()) {
            for (std::size_t mib = 1; mib <= largest; mib *= 2) report(shape.name, shape.page(mib * kMiB));
        }
        for (const auto& [name, page] : LeftOpenPages()) report(name, page);
        std::printf("load average after: %s\n", LoadAverage().c_str());
        const bool met = smallest >= kGoal;
        std::printf("verdict: %s: the smallest margin of a page read is %.1fx (%s), goal at least %.0fx\n",
                    met ? "met" : "MISSED", smallest, smallestAt.c_str(), kGoal);
        return met ? kAllMet : kMissed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "html_reader_cpu_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
