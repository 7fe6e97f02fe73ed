// The program that the reader lifetime test kills while its readers are paused. It takes one
// processor before its first parse, starts PARSES parses of a hostile page, each on a thread of its
// own, with READER as their reader ("-": the build's), and waits to be killed: all its readers but
// one are paused meanwhile.
//
//   html_parse_probe READER PARSES
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/html/HtmlReaderProcess.h"
#include "tests/support/HostilePages.h"
#include "tests/support/ProcessorsTaken.h"

int main(int argc, char** argv) {
    const int parses = argc == 3 ? std::atoi(argv[2]) : 0;
    if (parses < 1) return 2;
    if (!TakeProcessors(1)) return 2;
    if (std::string(argv[1]) != "-") platform::htmltree::SetFallbackHtmlReader(argv[1]);
    const std::string page = HostileShapePage(HostileShape::ManyAttributes, 2 * 1024 * 1024).html;
    std::vector<std::thread> threads;
    for (int i = 0; i < parses; ++i) threads.emplace_back([&page] { platform::htmltree::RunHtmlReader(page); });
    for (;;) pause();
}
