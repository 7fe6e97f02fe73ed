#pragma once

#include "platform/text/AnsiString.h"

// The VCL's path routines (SysUtils) as they behave on POSIX: "/" is the only delimiter, ":" is
// part of a name. Existence tests follow links.

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path);
AnsiString ExtractFilePath(const AnsiString& path);
AnsiString ExtractFileName(const AnsiString& path);
// From the name's last "." on; empty without one.
AnsiString ExtractFileExt(const AnsiString& path);
// The path with the name's extension replaced (or added); an empty extension removes it.
AnsiString ChangeFileExt(const AnsiString& path, const AnsiString& extension);

// An existing file; false for a folder.
bool FileExists(const AnsiString& path);
bool DirectoryExists(const AnsiString& path);
// Removes a file (or a link itself), never a folder; true when it was removed.
bool DeleteFile(const AnsiString& path);
// Creates the folder and its missing parents (each with `mode`, less the umask); true when it
// exists afterwards. An empty or relative name raises EInOutError "Unable to create directory",
// as the VCL's search for an existing parent ends at the empty name.
bool ForceDirectories(const AnsiString& path, unsigned mode = 0777);
