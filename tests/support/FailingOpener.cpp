/*
 * Writes a shell script whose complaint names its first argument, and makes it executable for its
 * owner alone.
 */
#include "tests/support/FailingOpener.h"

#include <filesystem>

#include "tests/support/ScratchFolder.h"

void WriteFailingOpener(const std::string& path) {
    WriteTextFile(path, "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}
