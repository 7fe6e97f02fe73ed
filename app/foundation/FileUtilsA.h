#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/foundation/FileUtilsW.h"
#include "platform/text/AnsiString.h"

// The narrow (UTF-8) companions of the wide path and file helpers, with the differences the
// program relies on: the existence test of MakeUniqueFileNameA does not see folders, and the
// one-source shell operation answers a bool. None raises; a path holding NUL fails them all.

// The mount points of the drives (platform/fs/MountPoints.h), sorted by their bytes: the drives
// the device code walks.
std::vector<AnsiString> GetLogicalDriveLetters();

// The file name without its last extension.
AnsiString ExtractFileBaseNameA(const AnsiString& path);

// One shell operation on one source; a folder source and the destination each lose one trailing
// "/" first. true when it succeeded.
bool ShellFileOperationA(const AnsiString& source, const AnsiString& destination, unsigned operation, unsigned flags);
// Deletes the folder with everything in it, permanently and without following links; false when
// it is not a folder.
bool DeleteFolder(const AnsiString& folder);
// Whether a directory search finds anything (file, folder or pattern match).
bool FileExistsA(const AnsiString& path);
bool ShellDeleteFilesA(const std::vector<AnsiString>& paths, unsigned flags);
bool ShellDeleteFileA(const AnsiString& path, unsigned flags);

// The path itself when no file has it (a folder of that name does not count), else
// folder + base + "(n)" + extension for the first n whose name no file has; empty for a path
// holding NUL.
AnsiString MakeUniqueFileNameA(const AnsiString& path);
// Bytes of all files below the folder (each folder counted once); 0 for a missing folder or a file.
std::uint64_t GetFolderSize(const AnsiString& folder);

// The text of a value the XML layer read, which may have none (a missing attribute, a node
// without text): that gives an empty text.
AnsiString VariantToString(const std::optional<AnsiString>& value);
