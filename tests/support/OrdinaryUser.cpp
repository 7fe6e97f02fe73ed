#include "tests/support/OrdinaryUser.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "tests/support/ScratchFolder.h"

namespace {

constexpr uid_t kNobody = 65534;

std::string ReadAll(int descriptor) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(descriptor, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return text;
        }
    }
}

// In a child just forked: whether it is the ordinary user now.
bool BecomeOrdinaryUser() {
    return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0);
}

// In the parent, once it forked `child` (-1: the fork failed): what the child wrote to `pipe`, once
// it has ended, and what went wrong with it.
std::string ChildAnswer(pid_t child, const int pipe[2]) {
    close(pipe[1]);
    if (child < 0) {
        close(pipe[0]);
        return "no child process";
    }
    const std::string text = ReadAll(pipe[0]);
    close(pipe[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the child did not run to its end: " + text;
    return text;
}

// One sanitizer's options ("halt_on_error=1:suppressions=/build/tsan.supp"), each suppressions file
// copied into `folder` (its name led by `prefix`) and named there.
std::string OptionsWithCopiedSuppressions(const std::string& options, const std::string& folder,
                                          const std::string& prefix) {
    constexpr std::string_view kSuppressions = "suppressions=";
    std::string rewritten;
    for (std::size_t start = 0; start <= options.size();) {
        const std::size_t end = std::min(options.find(':', start), options.size());
        std::string option = options.substr(start, end - start);
        if (option.starts_with(kSuppressions)) {
            const std::filesystem::path file = option.substr(kSuppressions.size());
            const std::string copy = folder + "/" + prefix + "-" + file.filename().string();
            std::error_code failure;
            if (std::filesystem::copy_file(file, copy, failure)) option = std::string(kSuppressions) + copy;
        }
        if (start > 0) rewritten += ':';
        rewritten += option;
        start = end + 1;
    }
    return rewritten;
}

// The sanitizers' options (TSAN_OPTIONS and the like) may name suppressions files the user cannot
// read where the build keeps them: the environment with copies in `folder` named in their place.
std::vector<std::string> EnvironmentReachableIn(const std::string& folder) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        const std::string name = text.substr(0, equals);
        if (equals == std::string::npos || !name.ends_with("_OPTIONS")) {
            environment.push_back(text);
            continue;
        }
        environment.push_back(name + "=" + OptionsWithCopiedSuppressions(text.substr(equals + 1), folder, name));
    }
    return environment;
}

}  // namespace

unsigned OrdinaryUserId() { return geteuid() == 0 ? kNobody : geteuid(); }

std::string RunAsOrdinaryUser(const std::function<std::string()>& body) {
    int answer[2];
    if (pipe(answer) != 0) return "no pipe for the child's answer";
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        std::string text;
        if (!BecomeOrdinaryUser()) {
            text = "the child could not become nobody";
        } else {
            try {
                text = body();
            } catch (const std::exception& e) {
                text = std::string("the child raised: ") + e.what();
            }
        }
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t n = write(answer[1], text.data() + sent, text.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    return ChildAnswer(child, answer);
}

std::string RunProgramAsOrdinaryUser(const std::vector<std::string>& argv, unsigned limitSeconds) {
    if (argv.empty()) return "no program to run";
    // The build tree may lie under a folder only its owner may enter (a clone in a fresh mktemp -d),
    // so the user runs the program from a link to it, or a copy, in a folder open to all.
    const ScratchFolder reachable("/tmp");
    chmod(reachable.path().c_str(), 0755);
    const std::string program = reachable / std::filesystem::path(argv[0]).filename().string();
    std::error_code failure;
    std::filesystem::create_hard_link(argv[0], program, failure);
    if (failure) std::filesystem::copy_file(argv[0], program, failure);
    if (failure) return "the program could not be put where the user may run it: " + failure.message();
    // Made before the fork: between it and the program's start the child calls only what is safe
    // beside the threads it left behind.
    std::vector<std::string> named = argv;
    named[0] = program;
    std::vector<char*> arguments;
    for (const std::string& argument : named) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    const std::vector<std::string> environment = EnvironmentReachableIn(reachable.path());
    std::vector<char*> variables;
    for (const std::string& variable : environment) variables.push_back(const_cast<char*>(variable.c_str()));
    variables.push_back(nullptr);
    int output[2];
    if (pipe(output) != 0) return "no pipe for the program's output";
    const pid_t child = fork();
    if (child == 0) {
        const int input = open("/dev/null", O_RDONLY);
        if (input < 0 || dup2(input, 0) < 0 || dup2(output[1], 1) < 0 || dup2(output[1], 2) < 0 ||
            !BecomeOrdinaryUser()) {
            _exit(126);
        }
        alarm(limitSeconds);
        if (chdir(reachable.path().c_str()) != 0) _exit(126);
        execve(arguments[0], arguments.data(), variables.data());
        _exit(127);
    }
    return ChildAnswer(child, output);
}
