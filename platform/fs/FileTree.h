#pragma once

#include <string>

// Whole trees of files and folders made, copied, moved and removed. Results are 0 or an errno
// value. Copies follow links, as the program's size sums do, and enter each folder once, so a
// link back into the tree ends the walk and what is copied is what was counted. Removal never
// follows a link: a link is removed itself, never what it points to.
namespace platform {

// Whether the path names a folder, links followed.
bool IsFolder(const std::string& path);
// Whether the path names a regular file, links followed.
bool IsRegularFile(const std::string& path);

// Creates one folder; false with errno set when it exists (EEXIST) or cannot be made.
bool CreateFolder(const std::string& path);

// Creates the folder and its missing parents, each with `mode` (less the umask); true when it is
// a folder afterwards (also when another process made it meanwhile).
bool MakeFolders(const std::string& path, unsigned mode = 0777);

int DeleteTree(const std::string& path);

// Copies a file or folder to `target`. Without `replace` an existing target is left alone
// (EEXIST); with it a file is replaced only once its copy is complete, and a folder is merged.
// A copy that fails removes what it made. Files keep their permission bits and times; what is
// neither file nor folder inside a tree (device, pipe, broken link) is passed over.
int CopyTree(const std::string& source, const std::string& target, bool replace);

// Renames, or across file systems copies and then removes the source. That copy keeps links as
// links (their target texts unchanged) and FIFOs as FIFOs; a socket or a device file cannot be
// carried over, so the move fails (ENOTSUP), removes what it made and leaves the source whole.
// Without `replace` an existing target is left alone (EEXIST).
int MoveTree(const std::string& source, const std::string& target, bool replace);

// Every move treats its rename as crossing file systems (tests of the copying path).
void ForceCrossDeviceMovesForTesting(bool on);

}  // namespace platform
