#pragma once

#include <string>
#include <vector>

// The Windows shell's file operation (SHFileOperation): copy, move, rename or delete one or many
// paths. The shell's progress, confirmation and error windows are never shown; a question the
// shell would ask is answered by the flags or, where they do not answer it, with "no":
//   - a taken target name: FOF_RENAMEONCOLLISION picks a free name by the program's numbering
//     rule (files "clip(1).mp4", folders "name(1)"), else FOF_NOCONFIRMATION replaces files and
//     merges folders, else the operation stops with DE_OPCANCELLED;
//   - a missing destination folder is made with FOF_NOCONFIRMMKDIR or FOF_NOCONFIRMATION, else
//     DE_OPCANCELLED;
//   - a delete needs FOF_NOCONFIRMATION, else DE_OPCANCELLED; with FOF_ALLOWUNDO it goes to the
//     trash (platform/fs/Trash.h), never by copying.
// The destination of a copy or move is a folder when it exists as one, ends in "/", or receives
// several sources; otherwise it is the new name of the single source. Folders are copied whole;
// moves to another file system copy and then remove (platform/fs/FileTree.h: a move carries links
// and FIFOs over and fails, source whole, on what it cannot). A folder whose target lies inside
// it is refused (DE_DESTSUBTREE) before anything is done. Otherwise the first failing source ends
// the operation; what was done for earlier sources stays done.
namespace platform {

enum ShellOperation : unsigned { FO_MOVE = 1, FO_COPY = 2, FO_DELETE = 3, FO_RENAME = 4 };

enum ShellOperationFlags : unsigned {
    FOF_SILENT = 0x0004,
    FOF_RENAMEONCOLLISION = 0x0008,
    FOF_NOCONFIRMATION = 0x0010,
    FOF_ALLOWUNDO = 0x0040,
    FOF_SIMPLEPROGRESS = 0x0100,
    FOF_NOCONFIRMMKDIR = 0x0200,
    FOF_NOERRORUI = 0x0400,
};

// The shell's result codes; 0 is success.
enum ShellResult : int {
    ERROR_FILE_NOT_FOUND = 0x02,  // a source does not exist
    DE_SAMEFILE = 0x71,           // source and target are the same file
    DE_OPCANCELLED = 0x75,        // a question the flags do not answer
    DE_DESTSUBTREE = 0x76,        // a folder's target lies inside the folder
    DE_INVALIDFILES = 0x7C,       // no sources, an empty name, a name with NUL, or no destination
    ERROR_ALREADY_EXISTS = 0xB7,  // a rename's new name is taken
    DE_ERROR_UNKNOWN = 0x402,     // the file system refused (no room, no permission, no trash, ...)
};

int ShellFileOperation(unsigned operation, const std::vector<std::string>& sources, const std::string& destination,
                       unsigned flags);

}  // namespace platform
