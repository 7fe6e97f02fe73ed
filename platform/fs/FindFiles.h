#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/FileId.h"
#include "platform/time/FileTime.h"

// The Windows directory search (FindFirstFile / FindNextFile) the program's walks are written
// against. A pattern is a folder part and a last name; only the last name may hold wildcards
// (platform/fs/Wildcard.h). Without wildcards the search finds the entry itself, if it exists.
// Links are followed for what an entry is and holds, as the program's walks expect of folders
// reached through reparse points; a link that leads nowhere is found as an empty file.
namespace platform {

struct FoundFile {
    std::string Name;
    bool IsDirectory = false;
    std::uint64_t Size = 0;
    FILETIME CreationTime;  // "no time" where the file system keeps none
    FILETIME LastAccessTime;
    FILETIME LastWriteTime;
    FileId Id;
};

// The entries in the order the file system lists them; never "." or "..". Empty when nothing
// matches or the folder cannot be read.
std::vector<FoundFile> FindFiles(const std::string& pattern);

// Every entry of the folder, in the order the file system lists them; nothing when the folder
// cannot be opened (missing, no folder, no access), so an empty folder is told from a failure.
std::optional<std::vector<FoundFile>> ListFolder(const std::string& folder);

// The entry at exactly this path, wildcard characters taken as they are written (file names may
// hold "*" and "?"); nothing when there is none.
std::optional<FoundFile> FindFile(const std::string& path);

// Whether the search finds anything, without listing the rest.
bool AnyFileMatches(const std::string& pattern);

}  // namespace platform
