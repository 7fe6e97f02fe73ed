// HtmlReader: reads a page (UTF-8) on standard input, parses it with gumbo and writes the tree on
// standard output (platform/html/HtmlTreeFormat.h); platform::ParseHtml starts it for every page.
// A program of its own so that what a hostile page does to the parser (an assertion that aborts,
// memory or time without bound) ends here, within the limits it sets itself first; any exit but 0
// means no tree. It ends with _exit and never frees the tree, which gumbo would free by recursion.
#include <fcntl.h>
#include <gumbo.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/debug/SanitizedBuild.h"
#include "platform/fs/WriteAll.h"
#include "platform/html/GumboParseOptions.h"
#include "platform/html/HtmlReaderLimits.h"
#include "platform/html/HtmlTreeWriter.h"

namespace {

using platform::htmltree::ReaderExit;

[[noreturn]] void Exit(ReaderExit code) { _exit(static_cast<int>(code)); }

// The lower of these and the hard limit already in force: a reader started under tighter limits
// (a container's, prlimit's) keeps them rather than fail.
bool Limit(int resource, rlim_t soft, rlim_t hard) {
    rlimit present{};
    if (getrlimit(resource, &present) != 0) return false;
    const rlimit limit{std::min(soft, present.rlim_max), std::min(hard, present.rlim_max)};
    return setrlimit(resource, &limit) == 0;
}

// Past the soft CPU limit SIGXCPU ends the program, and SIGKILL a second later should it not.
bool LimitCpu(std::size_t pageBytes) {
    const auto seconds = static_cast<rlim_t>(std::ceil(platform::htmltree::ReaderCpuSeconds(pageBytes)));
    return Limit(RLIMIT_CPU, seconds, seconds + 1);
}

// The program's /proc/<pid>/stat, which the handler of the CPU timer reads.
char programState[32];

// Stops this reader while the program that started it is stopped (Ctrl-Z, SIGSTOP, 'T') or held
// by a debugger ('t'): a reader, a session of its own, would otherwise go on. The program's share
// of the processors continues it once the program goes on (RunningReaders). Only calls that are
// safe in a signal handler.
void StopWithTheProgram(int) {
    const int savedErrno = errno;
    const int file = open(programState, O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        char stat[128];
        const ssize_t n = read(file, stat, sizeof stat);
        close(file);
        // "pid (name) S ...": the name may hold any character, the numbers after the state no ')'.
        ssize_t nameEnd = n - 1;
        while (nameEnd >= 0 && stat[nameEnd] != ')') --nameEnd;
        const ssize_t state = nameEnd + 2;
        if (nameEnd >= 0 && state < n && (stat[state] == 'T' || stat[state] == 't')) kill(getpid(), SIGSTOP);
    }
    errno = savedErrno;
}

// Looks at the program's state every 50 ms of this reader's CPU time, so a reader that waits or
// is paused looks at nothing, and one at work stops within 50 ms of CPU of the program's stop.
bool WatchTheProgram() {
    std::snprintf(programState, sizeof programState, "/proc/%d/stat", static_cast<int>(getppid()));
    struct sigaction action {};
    action.sa_handler = StopWithTheProgram;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPROF, &action, nullptr) != 0) return false;
    const itimerval every{{0, 50'000}, {0, 50'000}};
    return setitimer(ITIMER_PROF, &every, nullptr) == 0;
}

bool LimitSelf() {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
    if (!Limit(RLIMIT_CORE, 0, 0) || !LimitCpu(platform::htmltree::kMaxPageBytes)) return false;
    if (!WatchTheProgram()) return false;
    return kSanitizedBuild ||
           Limit(RLIMIT_AS, platform::htmltree::kReaderAddressSpace, platform::htmltree::kReaderAddressSpace);
}

bool ReadAll(int descriptor, std::string& text) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(descriptor, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (text.size() + static_cast<std::size_t>(n) > platform::htmltree::kMaxPageBytes) return false;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

// The answer's magic, written before the page is read: it tells the program that the reader has
// begun, so an end before it is the reader's own failure, not the page's.
bool Begin() {
    const std::string_view magic = platform::htmltree::kMagic;
    return platform::WriteAll(STDOUT_FILENO, magic.data(), magic.size()) == magic.size();
}

int main() {
    if (!LimitSelf()) Exit(ReaderExit::CannotLimit);
    if (!Begin()) Exit(ReaderExit::Unreadable);
    std::string page;
    if (!ReadAll(STDIN_FILENO, page)) Exit(ReaderExit::Unreadable);
    // The time this page may take, now that its size is known.
    if (!LimitCpu(page.size())) Exit(ReaderExit::CannotLimit);
    const GumboOptions options = platform::gumbo::ParseOptions();
    // Never freed: the program ends next.
    const GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    if (output == nullptr) Exit(ReaderExit::Unreadable);
    if (const auto refusal = platform::htmltree::WriteHtmlTree(*output, STDOUT_FILENO)) Exit(*refusal);
    _exit(0);
}
