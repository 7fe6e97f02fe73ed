// Setup hands the package that lies beside it to the system's package installer, which asks for
// the rights it needs itself, and ends at once. It reads no command line; it says only why the
// installer could not be started, and then ends with 1.
#include <cstdio>
#include <cstring>

#include "platform/process/DetachedStart.h"
#include "platform/process/ProgramPath.h"

int main() {
    const std::string package = platform::ProgramFolder() + "/" + ORBITCLIP_PACKAGE_FILE;
    // By its own path: a search path may name the current folder, where Setup was downloaded to.
    // pkexec serves only a living parent: the keeper beside Setup.
    const int error =
        platform::StartDetached(ORBITCLIP_PKEXEC, {"pkexec", "/usr/bin/apt-get", "install", "-y", package}, "",
                                {.keeper = platform::ProgramFolder() + "/ProgramKeeper"});
    if (error != 0) {
        std::fprintf(stderr, "Setup: the installer %s cannot be started: %s\n", ORBITCLIP_PKEXEC, std::strerror(error));
        return 1;
    }
    return 0;
}
