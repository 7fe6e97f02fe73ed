// Setup hands the package that lies beside it to the system's package installer, which asks for
// the rights it needs itself, and ends at once. It reads no command line and shows nothing.
#include "platform/process/DetachedStart.h"
#include "platform/process/ProgramPath.h"

int main() {
    const std::string package = platform::ProgramFolder() + "/" + ORBITCLIP_PACKAGE_FILE;
    // From the search path only: Setup's own folder is where it was downloaded to.
    platform::StartDetached("pkexec", {"pkexec", "/usr/bin/apt-get", "install", "-y", package}, "",
                            {.search = platform::ProgramSearch::PathOnly});
    return 0;
}
