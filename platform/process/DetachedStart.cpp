#include "platform/process/DetachedStart.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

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
// had none), the report pipe moved to descriptor 3 and every other descriptor closed.
void KeepStandardDescriptors(int& report) {
    if (report != 3) {
        if (dup3(report, 3, O_CLOEXEC) < 0) ReportAndExit(report, errno);
        report = 3;
    }
    if (syscall(SYS_close_range, 4u, ~0u, 0u) != 0) {  // a kernel before 5.9
        const long limit = sysconf(_SC_OPEN_MAX);
        for (long fd = 4; fd < (limit > 0 ? limit : 65536); ++fd) close(static_cast<int>(fd));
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

// The keeper: starts the program, waits for its end, ends. The program's exec closes its copy
// of the report pipe; a failure writes the errno value there first.
[[noreturn]] void RunKeeper(int report, const char* file, char* const argv[], const char* folder) {
    KeepStandardDescriptors(report);
    DefaultSignals();
    const pid_t child = fork();
    if (child < 0) ReportAndExit(report, errno);
    if (child == 0) {
        if (folder[0] != '\0' && chdir(folder) != 0) ReportAndExit(report, errno);
        execve(file, argv, environ);
        ReportAndExit(report, errno);
    }
    close(report);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    _exit(0);
}

int Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
          const DetachedStartOptions& options) {
    const std::string file = FindProgram(program, options.search);
    if (file.empty()) return ENOENT;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Above the standard descriptors, so that the keeper never mistakes the pipe for one.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return errno;
    const int reading = fcntl(pipeEnds[0], F_DUPFD_CLOEXEC, 3), writing = fcntl(pipeEnds[1], F_DUPFD_CLOEXEC, 3);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (reading < 0 || writing < 0) {
        const int error = errno;
        if (reading >= 0) close(reading);
        if (writing >= 0) close(writing);
        return error;
    }

    const pid_t middle = fork();
    if (middle < 0) {
        const int error = errno;
        close(reading);
        close(writing);
        return error;
    }
    if (middle == 0) {
        // The middle process gives the keeper a session of its own and leaves it parentless.
        close(reading);
        if (setsid() < 0) ReportAndExit(writing, errno);
        const pid_t keeper = fork();
        if (keeper < 0) ReportAndExit(writing, errno);
        if (keeper == 0) RunKeeper(writing, file.c_str(), argv.data(), folder.c_str());
        _exit(0);
    }
    close(writing);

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
