#include "platform/process/ChildSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

extern char** environ;

namespace platform {
namespace {

// posix_spawn's two records, released on every way out.
struct SpawnSetup {
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

int OpenFlagsOfNull(int stream) { return stream == STDIN_FILENO ? O_RDONLY : O_WRONLY; }

int Spawn(const std::string& program, char* const argv[], const std::string& folder, const ChildStdio& stdio,
          pid_t& pid) {
    SpawnSetup setup;
    const int streams[] = {stdio.input, stdio.output, stdio.errors};
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (streams[stream] < 0) {
            posix_spawn_file_actions_addopen(&setup.actions, stream, "/dev/null", OpenFlagsOfNull(stream), 0);
        } else {
            posix_spawn_file_actions_adddup2(&setup.actions, streams[stream], stream);
        }
    }
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, folder.c_str());
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    return posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ);
}

// A step of the child's way to its program failed: its errno goes to the parent on `report`.
[[noreturn]] void Fail(int report) {
    const int error = errno;
    // Fewer bytes than a pipe writes at once: the parent reads all of it or nothing.
    [[maybe_unused]] const ssize_t written = write(report, &error, sizeof error);
    _exit(127);
}

// The child's way to its program. It shares the parent's memory, whose thread waits meanwhile: only
// system calls, which take no lock of the parent's and write none of its memory but errno.
[[noreturn]] void RunProgram(const char* program, char* const argv[], const char* folder, const ChildStdio& stdio,
                             pid_t parent, int report) {
    // Before the program runs, so that the pauses of a parent that has begun to share the
    // processors never leave it stopped without a parent.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) Fail(report);
    // A parent that ended before that sends no signal any more.
    if (getppid() != parent) _exit(127);
    // A session of its own, and so a process group of its own: while the parent pauses it
    // (SIGSTOP), the parent's group holds no stopped process, which the kernel would hang up
    // (SIGHUP, then SIGCONT) with the parent once that group is orphaned, as when the shell that
    // started the program ends. And a kernel that shares the processors by session (autogroup)
    // weighs it as a program of its own: the parent's readers at work do not split the one share
    // of a busy machine the parent gets. Its death signal, not a group, ends it with the parent.
    if (setsid() < 0) Fail(report);
    // All signals are blocked since the start: no handler of the parent runs here.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(signal, &standard, nullptr);
    }
    const int streams[] = {stdio.input, stdio.output, stdio.errors};
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        int source = streams[stream];
        if (source < 0 && (source = open("/dev/null", OpenFlagsOfNull(stream))) < 0) Fail(report);
        // A descriptor that is already the stream only loses its close-on-exec.
        if (source == stream ? fcntl(stream, F_SETFD, 0) != 0 : dup2(source, stream) < 0) Fail(report);
    }
    if (*folder != '\0' && chdir(folder) != 0) Fail(report);
    // The others close as the program starts, the report with them: that tells the parent it runs.
    if (close_range(STDERR_FILENO + 1, ~0u, CLOSE_RANGE_CLOEXEC) != 0) Fail(report);
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, environ);
    Fail(report);
}

// vfork, not fork: a fork copies the page tables of this process under its memory's lock, during
// which every thread of it that touches new memory waits; with many threads and readers starting
// at once on a busy machine, the starts took a second each and held the other threads for as long.
int StartWithDeathSignal(const std::string& program, char* const argv[], const std::string& folder,
                         const ChildStdio& stdio, pid_t& pid) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    const pid_t parent = getpid();
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t child = vfork();
    if (child == 0) RunProgram(program.c_str(), argv, folder.c_str(), stdio, parent, report[1]);
    const int startError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return startError;
    }
    int error = 0;
    ssize_t n;
    do {
        n = read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n != sizeof error) {
        pid = child;
        return 0;
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    return error;
}

}  // namespace

int SpawnChild(const std::string& program, char* const argv[], const std::string& folder, const ChildStdio& stdio,
               bool endsWithThread, pid_t& pid) {
    // posix_spawn runs nothing of the caller's in the child.
    return endsWithThread ? StartWithDeathSignal(program, argv, folder, stdio, pid)
                          : Spawn(program, argv, folder, stdio, pid);
}

}  // namespace platform
