#pragma once

#include <string>

namespace platform {

enum class ProgramSearch {
    ProgramFolderThenPath,  // the program's own folder first, as Windows finds a program
    PathOnly,               // only the folders of PATH, never a folder the program came with
};

// The file to start for a program name: a name holding "/" is a path, a relative one taken from
// the caller's current folder (not from the folder the child starts in); any other name is looked
// up as `search` says, among executable regular files, in the absolute folders of PATH only (an
// empty or relative entry, which would mean the current folder, is passed over). A trailing ".exe"
// (any case) is dropped. Empty when there is none.
std::string FindProgram(const std::string& name, ProgramSearch search);

}  // namespace platform
