#pragma once

#include <string>

namespace platform {

// The folder of the running program (/proc/self/exe, read in full however long it is), without a
// trailing "/"; empty when it cannot be read.
std::string ProgramFolder();

// Makes ProgramFolder answer `folder`; an empty text restores the real one.
void SetProgramFolderForTesting(std::string folder);

}  // namespace platform
