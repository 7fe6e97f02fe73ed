/*
 * Tries an action in a forked child under a lowered file-size limit and brings the outcome back as
 * the exit status: 0 for a std::exception, 1 for none. Only the soft limit is lowered, which lets
 * LiftFileSizeLimit raise it to the hard one again.
 */
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <exception>

bool ThrowsUnderFileSizeLimit(std::uintmax_t bytes, const std::function<void()>& action) {
    const pid_t child = fork();
    if (child == 0) {
        // A write beyond the limit then fails with EFBIG instead of ending the process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            action();
        } catch (const std::exception&) {
            // _exit skips the exit handlers and stream buffers inherited from the test, which
            // would otherwise run or be written twice.
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        ADD_FAILURE() << "the child process did not run to its end";
        return false;
    }
    return WEXITSTATUS(status) == 0;
}

void LiftFileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
}
