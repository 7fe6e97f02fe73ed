#pragma once

#include <sstream>
#include <string>

#include "platform/fs/FileContent.h"

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them: benchmarks
// print them beside their figures, which a busy machine moves.
inline std::string LoadAverage() {
    std::istringstream fields(platform::ReadFileContent("/proc/loadavg").value_or(""));
    std::string one, five, fifteen;
    fields >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}
