// The main program's start against a blank Qt 6 window that carries the program's web browser
// (bench/BlankWindow.cpp): whole processes, in settings folders of their own, each first in turn,
// on an X screen as a user's display draws (the one DISPLAY names, else an Xvfb of the benchmark's
// own: bench/BenchXScreen.h), or on the platform QT_QPA_PLATFORM names (offscreen). A start ends
// when the program's first window has been painted: what a user waits for. A library preloaded into
// both (bench/StartCpuMark.cpp) writes the process's CPU time and page faults at that moment, and at
// the moment its shared libraries were loaded and set up. Prints each pair and the medians of the
// wall time, the CPU time and page faults to the first paint, in all, loading the libraries and
// after it. The verdict is on the median of the pairs' ratios of the whole start's CPU time (goal
// at most 1.5; exits 1 when it is missed, 2 at once when a program ends before it has painted); the
// ratios of the CPU after the libraries and of the wall time are printed beside it. `--goal`
// judges by another ratio (0 misses), `--program` starts another program in orbitClip3's place
// (e.g. one that dies at once). See docs/benchmarks.md.
//
//     main_start_bench [--runs N] [--goal R] [--program PATH]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchXScreen.h"
#include "bench/LoadAverage.h"
#include "bench/Median.h"
#include "bench/OptionPairs.h"
#include "bench/PrivateFolders.h"
#include "bench/Verdicts.h"
#include "platform/fs/FileContent.h"
#include "platform/net/HostOverrides.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
    int runs = 10;
    double goal = 1.5;
    std::string program = BENCH_MAIN_PROGRAM;
};

const char* const kUsage =
    "usage: main_start_bench [--runs N] [--goal R] [--program PATH], N at least 1, R at least 0 (0 misses)";

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (const auto& [name, value] : OptionPairs(argc, argv, kUsage)) {
        if (name == "--runs") options.runs = IntegerOption(value, kUsage);
        else if (name == "--goal") options.goal = NumberOption(value, kUsage);
        else if (name == "--program") options.program = value;
        else throw std::runtime_error(kUsage);
    }
    if (options.runs < 1 || options.goal < 0) throw std::runtime_error(kUsage);
    return options;
}

// CPU time and page faults.
struct Cost {
    double cpu = 0;
    long faults = 0;
};

struct Start {
    double wall = 0;
    Cost all;     // of the process, to its first painted window
    Cost loaded;  // of it, until the shared libraries were loaded and set up
    Cost After() const { return {all.cpu - loaded.cpu, all.faults - loaded.faults}; }
};

// The files the preloaded mark writes.
struct Marks {
    std::string loaded;
    std::string painted;
};

// The CPU time and page faults a mark wrote; none before it was written.
std::optional<Cost> ReadMark(const std::string& file) {
    long long nanoseconds = 0;
    Cost cost;
    if (!(std::istringstream(platform::ReadFileContent(file).value_or("")) >> nanoseconds >> cost.faults)) {
        return std::nullopt;
    }
    cost.cpu = static_cast<double>(nanoseconds) / 1e9;
    return cost;
}

// Starts the program with the mark preloaded and waits until it has painted its first window: the
// wall time to then, and the mark's figures. The program is killed after. Between two looks at the
// mark it waits for the program's end, so one that ends first is seen at once.
Start TimeStart(const std::vector<std::string>& argv, const std::string& log, const Marks& marks) {
    std::filesystem::remove(marks.loaded);
    std::filesystem::remove(marks.painted);
    const Clock::time_point started = Clock::now();
    BenchProcess process(argv, log);
    std::optional<Cost> painted;
    while (!(painted = ReadMark(marks.painted))) {
        if (process.Wait(1ms)) {
            throw std::runtime_error(argv[0] + " ended before it painted a window:\n" +
                                     platform::ReadFileContent(log).value_or(""));
        }
        if (Clock::now() - started > 120s) {
            throw std::runtime_error(argv[0] + " painted no window in 120 s:\n" +
                                     platform::ReadFileContent(log).value_or(""));
        }
    }
    Start start;
    start.wall = std::chrono::duration<double>(Clock::now() - started).count();
    start.all = *painted;
    process.Signal(SIGKILL);
    process.Wait(10s);
    const std::optional<Cost> loaded = ReadMark(marks.loaded);
    if (!loaded) throw std::runtime_error(argv[0] + " did not load " + BENCH_START_CPU_MARK);
    start.loaded = *loaded;
    return start;
}

std::string Figures(const std::vector<Cost>& costs) {
    std::vector<double> cpu, faults;
    for (const Cost& cost : costs) {
        cpu.push_back(cost.cpu);
        faults.push_back(static_cast<double>(cost.faults));
    }
    char text[80];
    std::snprintf(text, sizeof text, "%4.0f ms CPU %5.0f page faults", Median(cpu) * 1000, Median(faults));
    return text;
}

// The medians of the starts: the wall time, and the CPU time and page faults in all, loading the
// libraries and after it.
void PrintMedians(const char* what, const std::vector<Start>& starts) {
    std::vector<double> wall;
    std::vector<Cost> all, loaded, after;
    for (const Start& start : starts) {
        wall.push_back(start.wall);
        all.push_back(start.all);
        loaded.push_back(start.loaded);
        after.push_back(start.After());
    }
    std::printf("  %s, %.0f ms wall\n", what, Median(wall) * 1000);
    std::printf("    in all %s; loading the libraries %s; after it %s\n", Figures(all).c_str(), Figures(loaded).c_str(),
                Figures(after).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseOptions(argc, argv);
        const int runs = options.runs;
        const PrivateFolders folders;  // settings, mutexes and temporary files of the run's own
        // Before the mark is preloaded: the X server is no program measured.
        std::optional<BenchXScreen> screen;
        const char* asked = std::getenv("QT_QPA_PLATFORM");
        if (!asked || std::string(asked) == "xcb") {
            screen.emplace(folders.Root() + "/xvfb.log");
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        }
        const std::string platformName = screen ? "xcb on " + screen->Display() + (screen->Own() ? ", Xvfb" : "")
                                                : std::string(std::getenv("QT_QPA_PLATFORM"));
        // Nothing the program starts after its window shows (the update check, the log-ins) leaves
        // the machine.
        setenv(platform::kHostOverridesVariable, "*=unresolvable", 1);
        const std::string log = folders.Root() + "/start.log";
        const Marks marks{folders.Root() + "/loaded", folders.Root() + "/painted"};
        setenv("LD_PRELOAD", BENCH_START_CPU_MARK, 1);
        setenv("BENCH_START_CPU_FILE", marks.loaded.c_str(), 1);
        setenv("BENCH_FIRST_PAINT_FILE", marks.painted.c_str(), 1);
        const std::vector<std::string> mainProgram = {options.program, "/nosplash"};
        const std::vector<std::string> blank = {BENCH_BLANK_WINDOW};

        // Both warm: the files in the page cache, and the settings, profile and databases made.
        TimeStart(mainProgram, log, marks);
        TimeStart(blank, log, marks);
        std::vector<Start> ours, theirs;
        std::vector<double> wallRatios, cpuRatios, afterRatios;
        for (int run = 0; run < runs; ++run) {
            for (int step = 0; step < 2; ++step) {
                if ((run + step) % 2 == 0) ours.push_back(TimeStart(mainProgram, log, marks));
                else theirs.push_back(TimeStart(blank, log, marks));
            }
            const Start& our = ours.back();
            const Start& their = theirs.back();
            wallRatios.push_back(our.wall / their.wall);
            cpuRatios.push_back(our.all.cpu / their.all.cpu);
            afterRatios.push_back(our.After().cpu / their.After().cpu);
            std::printf(
                "run %d (%s first): orbitClip3 %.0f ms wall %.0f ms CPU (after the libraries %.0f ms), blank window "
                "%.0f ms wall %.0f ms CPU (after the libraries %.0f ms)\n",
                run + 1, run % 2 == 0 ? "orbitClip3" : "blank window", our.wall * 1000, our.all.cpu * 1000,
                our.After().cpu * 1000, their.wall * 1000, their.all.cpu * 1000, their.After().cpu * 1000);
            std::fflush(stdout);
        }
        std::printf("%d starts each, load average %s, medians to the first painted window (%s):\n", runs,
                    LoadAverage().c_str(), platformName.c_str());
        PrintMedians("orbitClip3 /nosplash", ours);
        PrintMedians("blank window", theirs);
        const double whole = Median(cpuRatios);
        Verdicts verdicts;
        std::printf(
            "orbitClip3 / blank window, median of the pairs: CPU of the whole start %.2f (goal at most %.2f: %s); "
            "CPU after the libraries %.2f, wall %.2f\n",
            whole, options.goal, verdicts(whole <= options.goal), Median(afterRatios), Median(wallRatios));
        return verdicts.ExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "main_start_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
