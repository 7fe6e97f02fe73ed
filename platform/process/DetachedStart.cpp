#include "platform/process/DetachedStart.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/debug/DebugTrace.h"

extern char** environ;

namespace platform {
namespace {

// The keeper finds its report pipe here (platform/process/ProgramKeeper.cpp).
constexpr int kKeeperReport = 3;

// What the spawn does in the child, prepared by the caller: the middle process, a copy of a
// possibly multi-threaded caller, only calls posix_spawn and writes its answer.
class SpawnPlan {
public:
    ~SpawnPlan() {
        if (actionsMade_) posix_spawn_file_actions_destroy(&actions_);
        if (attributesMade_) posix_spawnattr_destroy(&attributes_);
    }

    // Standard input from /dev/null, standard output and error kept (or /dev/null where the caller
    // has none), the report pipe at descriptor 3 for a keeper, every other descriptor closed; a
    // session of its own, default signals, none blocked.
    int Prepare(const std::string& folder, int keeperReport) {
        if (const int error = posix_spawn_file_actions_init(&actions_)) return error;
        actionsMade_ = true;
        if (const int error = posix_spawnattr_init(&attributes_)) return error;
        attributesMade_ = true;
        int error = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            if (!error && fcntl(fd, F_GETFD) < 0) {
                error = posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_WRONLY, 0);
            }
        }
        int firstClosed = kKeeperReport;
        if (!error && keeperReport >= 0) {
            error = posix_spawn_file_actions_adddup2(&actions_, keeperReport, kKeeperReport);
            firstClosed = kKeeperReport + 1;
        }
        if (!error) error = posix_spawn_file_actions_addclosefrom_np(&actions_, firstClosed);
        if (!error && !folder.empty() && keeperReport < 0) {
            error = posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
        }
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        if (!error) error = posix_spawnattr_setsigdefault(&attributes_, &all);
        if (!error) error = posix_spawnattr_setsigmask(&attributes_, &none);
        if (!error) {
            error = posix_spawnattr_setflags(&attributes_,
                                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        }
        return error;
    }

    int Spawn(const std::string& file, char* const argv[], pid_t* child) const {
        return posix_spawn(child, file.c_str(), &actions_, &attributes_, argv, environ);
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    bool actionsMade_ = false;
    bool attributesMade_ = false;
};

// The program as the caller's own child, waited for by a thread that reports its end. posix_spawn
// makes no copy of the caller that could stay behind.
int StartWatched(const std::string& file, const std::vector<std::string>& arguments, const std::string& folder,
                 const std::function<void(int)>& onEnd) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    SpawnPlan plan;
    if (const int error = plan.Prepare(folder, -1)) return error;
    pid_t child = 0;
    if (const int error = plan.Spawn(file, argv.data(), &child)) return error;
    std::thread([child, onEnd] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        onEnd(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
    }).detach();
    return 0;
}

int Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
          const DetachedStartOptions& options) {
    const std::string file = FindProgram(program, options.search);
    if (file.empty()) return ENOENT;
    if (options.onEnd) {
        if (!options.keeper.empty()) return EINVAL;
        return StartWatched(file, arguments, folder, options.onEnd);
    }
    if (!options.keeper.empty() && access(options.keeper.c_str(), X_OK) != 0) return errno;

    // Above the keeper's report descriptor, so that the spawn's dup2 always makes a new one.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return errno;
    const int reading = fcntl(pipeEnds[0], F_DUPFD_CLOEXEC, kKeeperReport + 1);
    const int writing = fcntl(pipeEnds[1], F_DUPFD_CLOEXEC, kKeeperReport + 1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    const auto closeBoth = [&] {
        const int error = errno;
        if (reading >= 0) close(reading);
        if (writing >= 0) close(writing);
        return error;
    };
    if (reading < 0 || writing < 0) return closeBoth();

    // The keeper is started as `ProgramKeeper <folder> <file> <argv...>` and starts the program.
    std::vector<std::string> keeperArguments;
    if (!options.keeper.empty()) keeperArguments = {options.keeper, folder, file};
    std::vector<char*> argv;
    for (const std::string& argument : keeperArguments) argv.push_back(const_cast<char*>(argument.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    SpawnPlan plan;
    if (const int error = plan.Prepare(folder, options.keeper.empty() ? -1 : writing)) {
        close(reading);
        close(writing);
        return error;
    }

    const pid_t middle = fork();
    if (middle < 0) return closeBoth();
    if (middle == 0) {
        // Leaves at once: the program (or its keeper) is reparented, and no copy of the caller stays.
        pid_t program = 0;
        const int error = plan.Spawn(options.keeper.empty() ? file : options.keeper, argv.data(), &program);
        if (error != 0) {
            [[maybe_unused]] const ssize_t written = write(writing, &error, sizeof error);
        }
        _exit(0);
    }
    close(writing);

    // The middle's answer, then the keeper's: the end of the pipe without one means a start.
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
