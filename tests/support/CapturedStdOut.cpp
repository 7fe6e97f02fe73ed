/*
 * Swaps descriptor 1 with dup2 and keeps the original in saved_.
 */
#include "tests/support/CapturedStdOut.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

CapturedStdOut::CapturedStdOut(const std::string& path) {
    // Text buffered earlier still belongs to the old output.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, STDOUT_FILENO);
    close(file);
}

CapturedStdOut::~CapturedStdOut() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
}
