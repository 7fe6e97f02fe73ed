#include "tests/support/LiveHtmlReaders.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/html/HtmlReaderLimits.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/process/ProcessCpuTime.h"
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

UnwantedReaders::UnwantedReaders(const std::vector<pid_t>& readers) {
    const std::string program = platform::htmltree::HtmlReaderFile();
    for (const pid_t pid : readers) {
        Reader reader{pid};
        // Opened before the process is looked at, so that its pid cannot name another by then.
        reader.end = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        const auto cpu = platform::ProcessCpuTime(pid);
        if (reader.end >= 0 && cpu && Running(pid, program)) {
            reader.cpuAtFirst = reader.cpuLastSeen = *cpu;
        } else if (reader.end >= 0) {
            close(reader.end);
            reader.end = -1;
        }
        readers_.push_back(reader);
    }
}

UnwantedReaders::~UnwantedReaders() {
    for (const Reader& reader : readers_) {
        if (reader.end >= 0) close(reader.end);
    }
}

bool UnwantedReaders::End(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (Reader& reader : readers_) {
        while (reader.end >= 0) {
            if (const auto cpu = platform::ProcessCpuTime(reader.pid)) reader.cpuLastSeen = *cpu;
            pollfd end{reader.end, POLLIN, 0};
            // Woken by the end itself; the CPU is looked at between.
            const int ready = poll(&end, 1, 1);
            if (ready > 0) {
                close(reader.end);
                reader.end = -1;
            } else if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
        }
    }
    return true;
}

std::chrono::milliseconds UnwantedReaders::MostCpuAfterwards() const {
    std::chrono::nanoseconds most{0};
    for (const Reader& reader : readers_) most = std::max(most, reader.cpuLastSeen - reader.cpuAtFirst);
    return std::chrono::ceil<std::chrono::milliseconds>(most);
}

std::chrono::milliseconds ReaderWorksAtMost(std::size_t bytes) {
    return std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::duration<double>(platform::htmltree::ReaderWallSeconds(bytes)));
}
