#include "tests/support/LiveHtmlReaders.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "platform/html/HtmlReaderProcess.h"
#include "tests/support/AdoptedProcesses.h"

std::size_t LiveHtmlReaders() { return LiveHtmlReaderIds().size(); }

namespace {

// Not gone, no zombie, and its pid not taken by another process since it was reaped.
bool Running(pid_t pid, const std::string& program) {
    const auto facts = ReadProcessFacts(pid);
    return facts && facts->state != 'Z' && facts->program == program;
}

}  // namespace

// A reader is a child of the thread that parses: each thread's list of the children it started
// is read, not all of /proc, which took a sanitized test most of a second on a busy machine. A
// kernel without those lists gets the scan. A scan takes a while, in which readers end and others
// start: those still running once it is done ran all at once then, those that ended meanwhile
// might never have run beside the others.
std::vector<pid_t> LiveHtmlReaderIds() {
    const std::string program = platform::htmltree::HtmlReaderFile();
    std::vector<pid_t> readers;
    if (std::filesystem::exists("/proc/thread-self/children")) {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            std::ifstream children(task.path() / "children");
            pid_t pid = 0;
            while (children >> pid) readers.push_back(pid);
        }
    } else {
        readers = DescendantsRunning(program);
    }
    std::erase_if(readers, [&](pid_t pid) { return !Running(pid, program); });
    return readers;
}

bool HtmlReadersEnd(const std::vector<pid_t>& readers, std::chrono::milliseconds timeout) {
    const std::string program = platform::htmltree::HtmlReaderFile();
    const auto ended = [&](pid_t pid) { return !Running(pid, program); };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool all = true;
        for (const pid_t pid : readers) all = all && ended(pid);
        if (all) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
