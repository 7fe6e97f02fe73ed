#pragma once

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "platform/fs/FileContent.h"

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them: benchmarks
// print them beside their figures, which a busy machine moves.
inline std::string LoadAverage() {
    std::istringstream fields(platform::ReadFileContent("/proc/loadavg").value_or(""));
    std::string one, five, fifteen;
    fields >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// How many threads of other programs run at once on average over a second, from /proc/stat's
// count of running threads, less the looking thread and `own` threads of this program that keep
// running meanwhile: the busy work beside a benchmark, also where the load average, a minute
// behind, does not show it yet.
inline double OtherRunningThreads(unsigned own) {
    constexpr int kLooks = 20;
    double running = 0;
    for (int look = 0; look < kLooks; ++look) {
        std::istringstream stat(platform::ReadFileContent("/proc/stat").value_or(""));
        for (std::string line; std::getline(stat, line);) {
            if (line.starts_with("procs_running ")) running += std::stod(line.substr(14));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::max(running / kLooks - 1 - own, 0.0);
}
