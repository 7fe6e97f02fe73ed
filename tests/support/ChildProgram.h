#pragma once

#include <chrono>
#include <string>
#include <vector>

// What a program run by RunProgram left behind.
struct ProgramResult {
    int exitCode = -1;  // 128 + the signal when it was killed
    bool timedOut = false;
    std::string output;  // standard output and standard error, as one pipe
};

// Runs argv[0] (searched in PATH when it has no "/") in `folder` (empty: the test's current
// folder) with the test's environment, standard input from /dev/null and both outputs into one
// pipe, and waits for its end. A program still running after `timeout` is killed; the child is
// always reaped.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30), const std::string& folder = "");
