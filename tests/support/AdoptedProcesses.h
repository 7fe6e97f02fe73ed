#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What a test needs to follow processes started detached. While the scope lasts the test process
// adopts every orphan among its descendants (a child subreaper), so it can wait for them and see
// that none is left. The processes handed to KillAtEnd are killed by their pid when the scope
// ends, also when the test fails, and every adopted process is reaped.
class AdoptedProcessesScope {
public:
    AdoptedProcessesScope();
    ~AdoptedProcessesScope();
    AdoptedProcessesScope(const AdoptedProcessesScope&) = delete;
    AdoptedProcessesScope& operator=(const AdoptedProcessesScope&) = delete;

    void KillAtEnd(pid_t pid) { toKill_.push_back(pid); }

    // Waits at most `timeout` for the adopted process to end, and reaps it; true when it ended.
    bool WaitForEnd(pid_t pid, std::chrono::milliseconds timeout);
    // Waits at most `timeout` for every child (its own or adopted) to end, reaping them; true when
    // none is left.
    bool WaitForNoChildren(std::chrono::milliseconds timeout);

private:
    std::vector<pid_t> toKill_;
};

// What /proc says of a process; nullopt once it is gone.
struct ProcessFacts {
    pid_t parent = 0;
    pid_t session = 0;
    char state = '?';     // 'Z' for a zombie
    std::string program;  // the file it runs (/proc/<pid>/exe)
};
std::optional<ProcessFacts> ReadProcessFacts(pid_t pid);

// The descendants of this process that run the file `program` and have not ended.
std::vector<pid_t> DescendantsRunning(const std::string& program);

// Waits at most `timeout` for the file to exist and end with a line break; its text, or nullopt.
std::optional<std::string> WaitForLines(const std::string& path, std::chrono::milliseconds timeout);
