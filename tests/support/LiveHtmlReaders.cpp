#include "tests/support/LiveHtmlReaders.h"

#include <unistd.h>
#include <thread>

#include "platform/html/HtmlReaderProcess.h"
#include "tests/support/AdoptedProcesses.h"

std::size_t LiveHtmlReaders() { return LiveHtmlReaderIds().size(); }

std::vector<pid_t> LiveHtmlReaderIds() { return DescendantsRunning(platform::htmltree::HtmlReaderFile()); }

bool HtmlReadersEnd(const std::vector<pid_t>& readers, std::chrono::milliseconds timeout) {
    const std::string program = platform::htmltree::HtmlReaderFile();
    // Gone, a zombie, or its pid taken by another process since it was reaped.
    const auto ended = [&](pid_t pid) {
        const auto facts = ReadProcessFacts(pid);
        return !facts || facts->state == 'Z' || facts->program != program;
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool all = true;
        for (const pid_t pid : readers) all = all && ended(pid);
        if (all) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
