// orbitClipRec: records one live broadcast for the main program, which reads its standard output.
#include <exception>
#include <string>
#include <vector>

#include "platform/console/StdOut.h"
#include "recorder/entry/RecorderEntry.h"

int main(int argc, char* argv[]) {
    platform::IgnoreBrokenPipe();
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return RunRecorder(args);
    } catch (const std::exception& e) {
        // Only before the logger exists (memory running out while parsing, say).
        platform::WriteStdOut(std::string(e.what()) + "\n");
        return kExitFailure;
    }
}
