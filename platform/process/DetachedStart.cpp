#include "platform/process/DetachedStart.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "platform/debug/DebugTrace.h"

extern char** environ;

namespace platform {
namespace {

// Everything below runs in a forked copy of a possibly multi-threaded caller, so it uses only
// async-signal-safe calls on what the caller prepared.

[[noreturn]] void ReportAndExit(int report, int error) {
    [[maybe_unused]] const ssize_t written = write(report, &error, sizeof error);
    _exit(127);
}

// Standard input from /dev/null, standard output and error kept (or /dev/null where the caller
// had none), the report pipe moved to descriptor 3, the end pipe (when there is one, else -1) to
// 4, and every other descriptor closed.
void KeepStandardDescriptors(int& report, int& end) {
    // Out of the way first, so that moving one never closes the other.
    if (end >= 0 && end < 5) {
        end = fcntl(end, F_DUPFD_CLOEXEC, 5);
        if (end < 0) ReportAndExit(report, errno);
    }
    if (report != 3) {
        if (dup3(report, 3, O_CLOEXEC) < 0) ReportAndExit(report, errno);
        report = 3;
    }
    if (end >= 0) {
        if (dup3(end, 4, O_CLOEXEC) < 0) ReportAndExit(report, errno);
        end = 4;
    }
    const unsigned firstClosed = end >= 0 ? 5u : 4u;
    if (syscall(SYS_close_range, firstClosed, ~0u, 0u) != 0) {  // a kernel before 5.9
        const long limit = sysconf(_SC_OPEN_MAX);
        for (long fd = firstClosed; fd < (limit > 0 ? limit : 65536); ++fd) close(static_cast<int>(fd));
    }
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) ReportAndExit(report, errno);
    if (dup2(null, STDIN_FILENO) < 0) ReportAndExit(report, errno);
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) < 0 && dup2(null, fd) < 0) ReportAndExit(report, errno);
    }
    close(null);
}

void DefaultSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The keeper: starts the program, waits for its end, writes its exit status into the end pipe
// (when there is one), ends. The program's exec closes its copies of both pipes; a failure writes
// the errno value into the report pipe first.
[[noreturn]] void RunKeeper(int report, int end, const char* file, char* const argv[], const char* folder) {
    KeepStandardDescriptors(report, end);
    DefaultSignals();
    const pid_t child = fork();
    if (child < 0) ReportAndExit(report, errno);
    if (child == 0) {
        if (folder[0] != '\0' && chdir(folder) != 0) ReportAndExit(report, errno);
        execve(file, argv, environ);
        ReportAndExit(report, errno);
    }
    close(report);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (end >= 0) {
        const int exitStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        [[maybe_unused]] const ssize_t written = write(end, &exitStatus, sizeof exitStatus);
    }
    _exit(0);
}

// Reads the exit status the keeper writes into `end` and hands it over; owns `end`.
void WatchEnd(int end, std::function<void(int)> onEnd) {
    std::thread([end, onEnd = std::move(onEnd)] {
        int exitStatus = -1;
        ssize_t got;
        do {
            got = read(end, &exitStatus, sizeof exitStatus);
        } while (got < 0 && errno == EINTR);
        close(end);
        onEnd(got == static_cast<ssize_t>(sizeof exitStatus) ? exitStatus : -1);
    }).detach();
}

// A pipe whose ends lie above the standard descriptors, so that the keeper never mistakes one
// for them: reading end first. 0 or the errno value.
int HighPipe(int (&ends)[2]) {
    int made[2];
    if (pipe2(made, O_CLOEXEC) != 0) return errno;
    ends[0] = fcntl(made[0], F_DUPFD_CLOEXEC, 3);
    ends[1] = fcntl(made[1], F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    close(made[0]);
    close(made[1]);
    if (ends[0] >= 0 && ends[1] >= 0) return 0;
    if (ends[0] >= 0) close(ends[0]);
    if (ends[1] >= 0) close(ends[1]);
    return error;
}

int Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
          const DetachedStartOptions& options) {
    const std::string file = FindProgram(program, options.search);
    if (file.empty()) return ENOENT;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int reportEnds[2];
    if (const int error = HighPipe(reportEnds); error != 0) return error;
    const int reading = reportEnds[0], writing = reportEnds[1];
    int endEnds[2] = {-1, -1};
    if (options.onEnd) {
        if (const int error = HighPipe(endEnds); error != 0) {
            close(reading);
            close(writing);
            return error;
        }
    }
    const auto closeEnd = [&endEnds] {
        for (const int fd : endEnds) {
            if (fd >= 0) close(fd);
        }
    };

    const pid_t middle = fork();
    if (middle < 0) {
        const int error = errno;
        close(reading);
        close(writing);
        closeEnd();
        return error;
    }
    if (middle == 0) {
        // The middle process gives the keeper a session of its own and leaves it parentless.
        close(reading);
        if (endEnds[0] >= 0) close(endEnds[0]);
        if (setsid() < 0) ReportAndExit(writing, errno);
        const pid_t keeper = fork();
        if (keeper < 0) ReportAndExit(writing, errno);
        if (keeper == 0) RunKeeper(writing, endEnds[1], file.c_str(), argv.data(), folder.c_str());
        _exit(0);
    }
    close(writing);
    if (endEnds[1] >= 0) close(endEnds[1]);

    // Nothing but the end of the pipe means that the exec succeeded.
    int error = 0;
    ssize_t got;
    do {
        got = read(reading, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got < 0) error = errno;
    else if (got != static_cast<ssize_t>(sizeof error)) error = 0;
    close(reading);
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {}
    if (endEnds[0] >= 0) {
        if (error == 0) {
            WatchEnd(endEnds[0], options.onEnd);
        } else {
            close(endEnds[0]);
        }
    }
    return error;
}

}  // namespace

int StartDetached(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                  const DetachedStartOptions& options) {
    const int error = Start(program, arguments, folder, options);
    if (error != 0) DebugTrace("starting " + program + " failed: " + std::strerror(error));
    return error;
}

}  // namespace platform
