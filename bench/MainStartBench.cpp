// The main program's start against a blank Qt 6 window that carries the program's web browser
// (bench/BlankWindow.cpp): whole processes, offscreen, in settings folders of their own, each
// first in turn. orbitClip3 /nosplash is ready when it holds its ready mutex, the blank program
// when it says its window is shown. Prints the median wall and CPU time to that moment (the
// process and any it started) and their ratios (goal: a CPU ratio of at most 1.5; exits 1 when
// it is missed, 2 at once when a program ends before it is ready). `--goal` judges by another
// ratio, `--program` starts another program in orbitClip3's place (e.g. one that dies at once).
// See docs/benchmarks.md.
//
//     main_start_bench [--runs N] [--goal R] [--program PATH]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/LoadAverage.h"
#include "bench/Median.h"
#include "bench/OptionPairs.h"
#include "bench/PrivateFolders.h"
#include "bench/Verdicts.h"
#include "common/MutexNames.h"
#include "platform/fs/FileContent.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/net/HostOverrides.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
    int runs = 10;
    double goal = 1.5;
    std::string program = BENCH_MAIN_PROGRAM;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (const auto& [name, value] : OptionPairs(argc, argv)) {
        if (name == "--runs") options.runs = std::stoi(value);
        else if (name == "--goal") options.goal = std::stod(value);
        else if (name == "--program") options.program = value;
        else throw std::runtime_error("usage: main_start_bench [--runs N] [--goal R] [--program PATH]");
    }
    if (options.runs < 1 || !(options.goal > 0)) throw std::runtime_error("runs and the goal must be positive");
    return options;
}

struct Start {
    double wall = 0;
    double cpu = 0;
};

// Starts the program and waits until `ready` holds: the wall time and the CPU time of the program
// and its children up to then. The program is killed after. Between two looks at `ready` it waits
// for the program's end, so one that ends first is seen at once.
Start TimeStart(const std::vector<std::string>& argv, const std::string& log, const std::function<bool()>& ready) {
    const Clock::time_point started = Clock::now();
    BenchProcess process(argv, log);
    while (!ready()) {
        if (process.Wait(1ms)) {
            throw std::runtime_error(argv[0] + " ended before it was ready:\n" +
                                     platform::ReadFileContent(log).value_or(""));
        }
        if (Clock::now() - started > 120s) {
            throw std::runtime_error(argv[0] + " did not get ready in 120 s:\n" +
                                     platform::ReadFileContent(log).value_or(""));
        }
    }
    const Start start{std::chrono::duration<double>(Clock::now() - started).count(), process.RunningTreeCpuSeconds()};
    process.Signal(SIGKILL);
    process.Wait(10s);
    return start;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseOptions(argc, argv);
        const int runs = options.runs;
        const PrivateFolders folders;  // settings, mutexes and temporary files of the run's own
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Nothing the program starts after its window shows (the update check, the log-ins) leaves
        // the machine.
        setenv(platform::kHostOverridesVariable, "*=unresolvable", 1);
        const std::string log = folders.Root() + "/start.log";
        const std::vector<std::string> mainProgram = {options.program, "/nosplash"};
        const std::vector<std::string> blank = {BENCH_BLANK_WINDOW};
        const auto mainReady = [] { return platform::NamedMutex::Exists(mutexnames::kReady); };
        const auto blankShown = [&] {
            return platform::ReadFileContent(log).value_or("").find("shown") != std::string::npos;
        };

        TimeStart(mainProgram, log, mainReady);  // warms the cache
        TimeStart(blank, log, blankShown);
        std::vector<double> mainWall, mainCpu, blankWall, blankCpu, wallRatios, cpuRatios;
        for (int run = 0; run < runs; ++run) {
            Start ours, theirs;
            for (int step = 0; step < 2; ++step) {
                if ((run + step) % 2 == 0) ours = TimeStart(mainProgram, log, mainReady);
                else theirs = TimeStart(blank, log, blankShown);
            }
            mainWall.push_back(ours.wall);
            mainCpu.push_back(ours.cpu);
            blankWall.push_back(theirs.wall);
            blankCpu.push_back(theirs.cpu);
            wallRatios.push_back(ours.wall / theirs.wall);
            cpuRatios.push_back(ours.cpu / theirs.cpu);
            std::printf(
                "run %d (%s first): orbitClip3 %.0f ms wall %.0f ms CPU, blank window %.0f ms wall %.0f ms CPU\n",
                run + 1, run % 2 == 0 ? "orbitClip3" : "blank window", ours.wall * 1000, ours.cpu * 1000,
                theirs.wall * 1000, theirs.cpu * 1000);
            std::fflush(stdout);
        }
        std::printf("%d starts each, load average %s, medians:\n", runs, LoadAverage().c_str());
        std::printf("  orbitClip3 /nosplash to its ready mutex  %.0f ms wall  %.0f ms CPU\n", Median(mainWall) * 1000,
                    Median(mainCpu) * 1000);
        std::printf("  blank window shown                       %.0f ms wall  %.0f ms CPU\n", Median(blankWall) * 1000,
                    Median(blankCpu) * 1000);
        const double cpu = Median(cpuRatios);
        Verdicts verdicts;
        std::printf("orbitClip3 / blank window, median of the pairs: CPU %.2f (goal at most %.2f: %s), wall %.2f\n",
                    cpu, options.goal, verdicts(cpu <= options.goal), Median(wallRatios));
        return verdicts.ExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "main_start_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
