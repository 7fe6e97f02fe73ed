#pragma once

#include <string>
#include <vector>

// The exit codes of orbitClipRec; -1 reaches the shell as 255.
enum RecorderExitCode {
    kExitFailure = -1,       // main program not running, bad options, an error outside a session
    kExitDone = 0,           // usage printed, or the recording is over
    kExitBadUrl = 1,         // no URL, or no site the recorder knows
    kExitNoOutputFolder = 2  // the output folder cannot be made
};

// The whole program, given its arguments (without the program name).
int RunRecorder(const std::vector<std::string>& args);
