// ProgramKeeper <folder> <file> <argv...>: the living parent of a program started detached with a
// keeper (platform/process/DetachedStart.h). It starts <file> with the argv given in <folder> (empty:
// its own), writes the errno value of a start that failed to descriptor 3, closes it, waits for the
// program's end and ends. A small program of its own, so that what stays behind holds nothing of
// the caller that started it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

extern char** environ;

namespace {

constexpr int kReport = 3;

[[noreturn]] void ReportAndExit(int error) {
    [[maybe_unused]] const ssize_t written = write(kReport, &error, sizeof error);
    _exit(127);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (fcntl(kReport, F_SETFD, FD_CLOEXEC) != 0) return 127;
    if (argc < 4) ReportAndExit(EINVAL);
    const char* folder = argv[1];
    const char* file = argv[2];
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) ReportAndExit(ENOMEM);
    if (folder[0] != '\0') {
        if (const int error = posix_spawn_file_actions_addchdir_np(&actions, folder)) ReportAndExit(error);
    }
    pid_t child = 0;
    if (const int error = posix_spawn(&child, file, &actions, nullptr, argv + 3, environ)) ReportAndExit(error);
    close(kReport);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    return 0;
}
