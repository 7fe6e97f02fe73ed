/*
 * Follows processes by polling: waitpid with WNOHANG reaps those that have ended, and /proc tells
 * the parent, session, state and program of the others. The scope's destructor and WaitForEnd rely
 * on ReadProcessFacts, and DescendantsRunning takes a snapshot of all processes with it. The
 * waiting functions look first and check the deadline afterwards, so a timeout of zero still gets
 * one look.
 */
#include "tests/support/AdoptedProcesses.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/ScratchFolder.h"

// The setting belongs to the whole process. Orphaned descendants then get this process as their
// parent, which is what lets waitpid reach them.
AdoptedProcessesScope::AdoptedProcessesScope() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

AdoptedProcessesScope::~AdoptedProcessesScope() {
    for (pid_t pid : toKill_) {
        const auto facts = ReadProcessFacts(pid);
        // Only while it is still one of ours or of our keepers, so no reused pid is hit.
        if (facts && facts->state != 'Z') kill(pid, SIGKILL);
    }
    // The killed ones and anyone adopted meanwhile; a keeper ends once its program is gone.
    WaitForNoChildren(std::chrono::seconds(10));
    // Given up only after the wait, since killing a program can orphan its own children, which
    // must still land here to be reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

bool AdoptedProcessesScope::WaitForEnd(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
        // ECHILD alone proves nothing: a grandchild whose parent still lives gives it too. Only
        // when /proc has no such process either has it ended and been reaped elsewhere.
        if (reaped == pid || (reaped < 0 && errno == ECHILD && !ReadProcessFacts(pid))) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool AdoptedProcessesScope::WaitForNoChildren(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pid_t reaped;
        // Reaps all that have ended in one go. The loop stops at 0 when children still run, and at
        // -1 with ECHILD when none is left.
        while ((reaped = waitpid(-1, nullptr, WNOHANG)) > 0) {}
        if (reaped < 0 && errno == ECHILD) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<ProcessFacts> ReadProcessFacts(pid_t pid) {
    const std::string stat = ReadTextFile("/proc/" + std::to_string(pid) + "/stat");
    // "pid (name) state ppid pgrp session ..."; the name may hold blanks and parentheses.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // Reading starts behind the last parenthesis: "42 (a) b) S 7 42 40" gives state S, parent 7,
    // group 42 and session 40.
    std::istringstream fields(stat.substr(close + 1));
    ProcessFacts facts;
    pid_t group = 0;
    if (!(fields >> facts.state >> facts.parent >> group >> facts.session)) return std::nullopt;
    char program[4096];
    const ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), program, sizeof program);
    // readlink writes no terminating zero, so the length counts. When the link cannot be read, the
    // program stays empty and the other facts still hold.
    if (length > 0) facts.program.assign(program, static_cast<std::size_t>(length));
    return facts;
}

std::vector<pid_t> DescendantsRunning(const std::string& program) {
    std::map<pid_t, ProcessFacts> processes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (const auto facts = ReadProcessFacts(pid)) processes[pid] = *facts;
    }
    // Climbs from parent to parent within the snapshot, so a process missing from it ends the
    // climb. This process is not its own descendant, and the depth limit ends a loop that pids
    // reused during the scan could form.
    const auto descends = [&](pid_t pid) {
        for (int depth = 0; depth < 64 && pid > 1; ++depth) {
            const auto found = processes.find(pid);
            if (found == processes.end()) return false;
            pid = found->second.parent;
            if (pid == getpid()) return true;
        }
        return false;
    };
    std::vector<pid_t> running;
    for (const auto& [pid, facts] : processes) {
        if (facts.program == program && facts.state != 'Z' && descends(pid)) running.push_back(pid);
    }
    return running;
}

std::optional<std::string> WaitForLines(const std::string& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::ifstream file(path, std::ios::binary);
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            const std::string content = text.str();
            // Text without a final line break may be half written, so "ready" keeps waiting and
            // "ready\n" is returned. The file is opened anew in each round.
            if (!content.empty() && content.back() == '\n') return content;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
