// Holds the named mutex argv[1] until its standard input closes; says "created" or "existed" first.
#include <unistd.h>
#include <cstdio>

#include "platform/ipc/NamedMutex.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    bool existed = false;
    const auto mutex = platform::NamedMutex::Create(argv[1], &existed);
    if (!mutex) return 1;
    std::printf("%s\n", existed ? "existed" : "created");
    std::fflush(stdout);
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {}
    return 0;
}
