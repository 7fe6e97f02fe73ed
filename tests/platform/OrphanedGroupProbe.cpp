// The program that the reader lifetime test has orphan its own process group while its readers are
// paused, as when the shell that started a program in the background ends. It makes a session of
// its own, whose leader stands for the shell, and goes on in a child in a process group of its own
// in that session. There it takes one processor before its first parse, starts PARSES parses of a
// small page, each on a thread of its own, with READER as their reader, which waits for a line of
// the FIFO GATE before it reads. Once all readers but one are paused, it ends the leader, which
// orphans its group, and then opens the gate. It prints its process id, "orphaned" once the leader
// has ended, and "read N of PARSES" once every parse has answered, each on a line.
//
//   html_orphan_probe READER GATE PARSES
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/html/HtmlReaderProcess.h"
#include "tests/support/AdoptedProcesses.h"
#include "tests/support/ProcessorsTaken.h"
#include "tests/support/WaitUntil.h"

namespace {

using platform::htmltree::ReaderOutcome;

std::size_t PausedChildren() {
    std::size_t paused = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        pid_t pid = 0;
        while (children >> pid) {
            const auto facts = ReadProcessFacts(pid);
            if (facts && facts->state == 'T') ++paused;
        }
    }
    return paused;
}

int Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int parses = argc == 4 ? std::atoi(argv[3]) : 0;
    if (parses < 3 || setsid() < 0) return 2;
    const pid_t leader = getpid();
    const pid_t part = fork();
    if (part < 0) return 2;
    if (part > 0) {
        for (;;) pause();
    }

    if (setpgid(0, 0) != 0 || !TakeProcessors(1)) return 2;
    Line(std::to_string(getpid()));
    platform::htmltree::SetFallbackHtmlReader(argv[1]);
    // Held open for writing, so that a reader that comes to the gate once it is open finds its line.
    const int gate = open(argv[2], O_RDWR | O_CLOEXEC);
    const int leaderEnd = static_cast<int>(syscall(SYS_pidfd_open, leader, 0));
    if (gate < 0 || leaderEnd < 0) return 2;

    const std::string page = "<html><head><title>page</title></head><body><p>text</p></body></html>";
    std::vector<ReaderOutcome> outcomes(static_cast<std::size_t>(parses), ReaderOutcome::Stopped);
    std::vector<std::thread> threads;
    for (auto& outcome : outcomes) {
        threads.emplace_back([&page, &outcome] { outcome = platform::htmltree::RunHtmlReader(page).outcome; });
    }
    // One reader runs on the one processor, its page waiting at the gate without end.
    const auto waiting = static_cast<std::size_t>(parses - 1);
    if (!WaitUntil([&] { return PausedChildren() >= waiting; }, std::chrono::minutes(1))) return 3;

    kill(leader, SIGKILL);
    // The leader's end is seen once the kernel has dealt with the groups it orphaned.
    pollfd end{leaderEnd, POLLIN, 0};
    while (poll(&end, 1, -1) < 0 && errno == EINTR) {}
    Line("orphaned");
    const std::string lines(static_cast<std::size_t>(parses), '\n');
    if (write(gate, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) return 2;
    for (std::thread& thread : threads) thread.join();
    const auto read = std::count(outcomes.begin(), outcomes.end(), ReaderOutcome::Read);
    return Line("read " + std::to_string(read) + " of " + std::to_string(parses));
}
