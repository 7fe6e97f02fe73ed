#include "tests/support/OrdinaryUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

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

}  // namespace

unsigned OrdinaryUserId() { return geteuid() == 0 ? kNobody : geteuid(); }

std::string RunAsOrdinaryUser(const std::function<std::string()>& body) {
    int answer[2];
    if (pipe(answer) != 0) return "no pipe for the child's answer";
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        std::string text;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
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
    close(answer[1]);
    if (child < 0) {
        close(answer[0]);
        return "no child process";
    }
    const std::string text = ReadAll(answer[0]);
    close(answer[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the child did not run to its end: " + text;
    return text;
}
