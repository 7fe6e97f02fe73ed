#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/ValidFileName.h"
#include "platform/fs/ShellFileOperation.h"

class QWidget;

// The program's path and file helpers over wide strings. "/" is the path separator (the helpers
// keep their backslash names); ":" is an ordinary character. None keeps state or raises: failure
// is false, an empty or zero result, or the shell operation's code. A path holding NUL fails
// every helper that asks the file system: the system would act on the part before the NUL.

using platform::FO_COPY;
using platform::FO_DELETE;
using platform::FO_MOVE;
using platform::FO_RENAME;
using platform::FOF_ALLOWUNDO;
using platform::FOF_NOCONFIRMATION;
using platform::FOF_NOCONFIRMMKDIR;
using platform::FOF_NOERRORUI;
using platform::FOF_RENAMEONCOLLISION;
using platform::FOF_SILENT;
using platform::FOF_SIMPLEPROGRESS;

// Up to and including the last "/"; empty without one.
std::wstring ExtractFilePathW(const std::wstring& path);
// After the last "/"; the whole text without one.
std::wstring ExtractFileNameW(const std::wstring& path);
// The name cut before its last "."; the whole name without a dot.
std::wstring ExtractFileBaseNameW(const std::wstring& path);
// The name from its last "." on, dot included; empty without a dot.
std::wstring ExtractFileExtW(const std::wstring& path);
// Folder and base name of the path followed by `extension` (which brings its own dot).
std::wstring ChangeFileExtW(const std::wstring& path, const std::wstring& extension);
// The text ending in one "/" (an empty text becomes "/").
std::wstring IncludeTrailingBackslashW(const std::wstring& path);
// One trailing "/" removed.
std::wstring ExcludeTrailingBackslashW(const std::wstring& path);

bool DirectoryExistsW(const std::wstring& path);
// Whether a directory search finds anything: a file, a folder, or any match of a pattern with
// "*" or "?" (Windows wildcard rules, platform/fs/Wildcard.h).
bool FileExistsW(const std::wstring& path);

// Creates "新しいフォルダ" in the parent, or "新しいフォルダ(n)" for the first free n up to 9999.
bool CreateNewFolderW(const std::wstring& parentFolder);
// CreateNewFolderW in the parent these bytes name, also when they are no UTF-8.
bool CreateNewFolder(const std::string& parentFolder);
// Creates the folder and its missing parents. false for an empty or relative path; "/" exists.
bool ForceDirectoriesW(const std::wstring& folder);

// Bytes of all files at or below the path (a folder, a file or a pattern). Links are followed,
// each folder counted once, so a link back into the tree ends the sum.
std::uint64_t GetTotalFileSizeW(const std::wstring& path);
// GetTotalFileSizeW of the path these bytes name, also when they or the names below are no UTF-8.
std::uint64_t GetTotalFileSize(const std::string& path);
std::uint64_t SumFileSizesW(const std::vector<std::wstring>& paths);
// Bytes the calling user may still fill on the folder's file system; 0 when it cannot be asked.
std::uint64_t GetDiskFreeBytesW(const std::wstring& folder);

// One shell operation (platform/fs/ShellFileOperation.h) over the sources; 0 at once for an
// empty list. The shell shows no windows here, so the owner only states who asked.
int ShellFileOperationW(QWidget* owner, const std::vector<std::wstring>& sources, const std::wstring& destination,
                        unsigned operation, unsigned flags);
int ShellFileOperationW(QWidget* owner, const std::wstring& source, const std::wstring& destination, unsigned operation,
                        unsigned flags);
bool ShellRenameFileW(const std::wstring& oldPath, const std::wstring& newPath, unsigned flags);
bool ShellDeleteFilesW(const std::vector<std::wstring>& paths, unsigned flags);
bool ShellDeleteFileW(const std::wstring& path, unsigned flags);

// The path itself when FileExistsW does not find it, else folder + base + "(n)" + extension for
// the first free n; empty for a path holding NUL. Nothing is created.
std::wstring MakeUniqueFileNameW(const std::wstring& path);
