#include "bench/BenchXScreen.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/fs/FileContent.h"

extern char** environ;

namespace {

// Reads what Xvfb writes into `fd` up to its line's end, or to the pipe's end when Xvfb ended
// first: at most a display number.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    char c = 0;
    for (;;) {
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n' || number.size() > 10) return number;
        number += c;
    }
}

}  // namespace

BenchXScreen::BenchXScreen(const std::string& log) {
    if (const char* given = std::getenv("DISPLAY"); given && *given) {
        display_ = given;
        return;
    }
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    // Xvfb writes the number it picked into descriptor 3, the pipe's write end: moved above 3 first,
    // so that the dup2 onto 3 makes a copy that stays open across the exec (the ends themselves
    // close there).
    if (told[1] <= 3) {
        const int moved = fcntl(told[1], F_DUPFD_CLOEXEC, 4);
        close(told[1]);
        told[1] = moved;
    }
    std::vector<std::string> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, told[1], 3);
    const int error = posix_spawnp(&xvfb_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(told[1]);
    if (error != 0) {
        close(told[0]);
        xvfb_ = -1;
        throw std::runtime_error(std::string("Xvfb cannot be started: ") + std::strerror(error));
    }
    const std::string number = ReadDisplayNumber(told[0]);
    close(told[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        End();
        throw std::runtime_error("Xvfb did not start:\n" + platform::ReadFileContent(log).value_or(""));
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
}

BenchXScreen::~BenchXScreen() { End(); }

void BenchXScreen::End() {
    if (xvfb_ <= 0) return;
    kill(xvfb_, SIGTERM);
    while (waitpid(xvfb_, nullptr, 0) < 0 && errno == EINTR) {}
    xvfb_ = -1;
}
