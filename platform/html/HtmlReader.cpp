// HtmlReader: reads a page (UTF-8) on standard input, parses it with gumbo and writes the tree on
// standard output (platform/html/HtmlTreeFormat.h); platform::ParseHtml starts it for every page.
// A program of its own so that what a hostile page does to the parser (an assertion that aborts,
// memory or time without bound) ends here, within the limits it sets itself first; any exit but 0
// means no tree. It ends with _exit and never frees the tree, which gumbo would free by recursion.
#include <gumbo.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <string>

#include "platform/debug/SanitizedBuild.h"
#include "platform/html/GumboParseMemory.h"
#include "platform/html/HtmlTreeWriter.h"

namespace {

using platform::htmltree::ReaderExit;

constexpr rlim_t kCpuSeconds = 2;
constexpr rlim_t kAddressSpace = 512ull * 1024 * 1024;

[[noreturn]] void Exit(ReaderExit code) { _exit(static_cast<int>(code)); }

bool Limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    return setrlimit(resource, &limit) == 0;
}

// Past the CPU limit SIGXCPU ends the program, and SIGKILL a second later should it not.
bool LimitSelf() {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
    if (!Limit(RLIMIT_CORE, 0, 0) || !Limit(RLIMIT_CPU, kCpuSeconds, kCpuSeconds + 1)) return false;
    // A sanitizer reserves terabytes of address space up front.
    return kSanitizedBuild || Limit(RLIMIT_AS, kAddressSpace, kAddressSpace);
}

bool ReadAll(int descriptor, std::string& text) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(descriptor, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

int main() {
    if (!LimitSelf()) Exit(ReaderExit::Unreadable);
    std::string page;
    if (!ReadAll(STDIN_FILENO, page)) Exit(ReaderExit::Unreadable);
    // Not freed: the program ends next.
    auto* memory = new platform::gumbo::ParseMemory;
    const GumboOptions options = memory->Options();
    const GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    if (output == nullptr) Exit(ReaderExit::Unreadable);
    if (const auto refusal = platform::htmltree::WriteHtmlTree(*output, STDOUT_FILENO)) Exit(*refusal);
    _exit(0);
}
