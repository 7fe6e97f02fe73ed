// The program that the stop tests stop and continue, as a terminal's Ctrl-Z or a debugger would.
// It reads a page on its standard input, parses it with READER as its reader ("-": the build's),
// which may work DEADLINE_MS of wall-clock time, and prints what became of the page ("read",
// "unreadable", "reader failed" or "stopped") on a line.
//
//   html_stop_probe READER DEADLINE_MS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/html/HtmlReaderProcess.h"

using platform::htmltree::ReaderOutcome;

int main(int argc, char** argv) {
    const long deadline = argc == 3 ? std::atol(argv[2]) : 0;
    if (deadline <= 0) return 2;
    if (std::string(argv[1]) != "-") platform::htmltree::SetFallbackHtmlReader(argv[1]);
    platform::htmltree::SetReaderWallDeadlineForTesting(std::chrono::milliseconds(deadline));
    const std::string page{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const char* what = "?";
    switch (platform::htmltree::RunHtmlReader(page).outcome) {
    case ReaderOutcome::Read: what = "read"; break;
    case ReaderOutcome::Unreadable: what = "unreadable"; break;
    case ReaderOutcome::ReaderFailed: what = "reader failed"; break;
    case ReaderOutcome::Stopped: what = "stopped"; break;
    }
    std::printf("%s\n", what);
    return 0;
}
