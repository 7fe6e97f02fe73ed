/*
 * Narrow path and file helpers built on the VCL path functions and the platform's shell operation.
 * The deletions funnel into ShellDeleteFilesA, and success there means that the shell's code is 0.
 * Folder sizes are summed by the helper shared with the wide functions.
 */
#include "app/foundation/FileUtilsA.h"

#include "platform/fs/FindFiles.h"
#include "platform/fs/MountPoints.h"
#include "platform/fs/NumberedName.h"
#include "platform/text/PathText.h"
#include "platform/vcl/PathUtils.h"

std::vector<AnsiString> GetLogicalDriveLetters() {
    std::vector<AnsiString> drives;
    for (platform::Drive& drive : platform::Drives()) drives.emplace_back(std::move(drive.mountPoint));
    return drives;
}

// The folder is dropped first, so a dot in a folder name does not count: "/a.b/c.tar.gz" gives
// "c.tar".
AnsiString ExtractFileBaseNameA(const AnsiString& path) { return ChangeFileExt(ExtractFileName(path), AnsiString()); }

bool ShellFileOperationA(const AnsiString& source, const AnsiString& destination, unsigned operation, unsigned flags) {
    // The source alone decides: for a file source the destination is passed on unchanged, trailing
    // "/" included.
    const bool folder = DirectoryExists(source);
    return platform::ShellFileOperation(operation, {folder ? ExcludeTrailingPathDelimiter(source) : source},
                                        folder ? ExcludeTrailingPathDelimiter(destination) : destination, flags) == 0;
}

bool DeleteFolder(const AnsiString& folder) {
    // Without this test a plain file of that name would be deleted as well.
    if (!DirectoryExists(folder)) return false;
    return ShellDeleteFileA(ExcludeTrailingPathDelimiter(folder), FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI);
}

bool FileExistsA(const AnsiString& path) { return platform::AnyFileMatches(path); }

bool ShellDeleteFilesA(const std::vector<AnsiString>& paths, unsigned flags) {
    return platform::ShellFileOperation(FO_DELETE, std::vector<std::string>(paths.begin(), paths.end()), std::string(),
                                        flags) == 0;
}

bool ShellDeleteFileA(const AnsiString& path, unsigned flags) {
    return ShellDeleteFilesA(std::vector<AnsiString>{path}, flags);
}

AnsiString MakeUniqueFileNameA(const AnsiString& path) {
    // Tested first because a path holding NUL is not found as a file and would come back as a free
    // name.
    if (platform::HoldsNul<char>(path)) return AnsiString();
    if (!FileExists(path)) return path;
    return AnsiString(platform::FirstFreeNumberedName<char>(
        ExtractFilePath(path), ExtractFileBaseNameA(path), ExtractFileExt(path),
        [](const std::string& candidate) { return FileExists(AnsiString(candidate)); }));
}

// GetTotalFileSize also sums single files and patterns; the folder test turns those into 0.
std::uint64_t GetFolderSize(const AnsiString& folder) { return DirectoryExists(folder) ? GetTotalFileSize(folder) : 0; }

AnsiString VariantToString(const std::optional<AnsiString>& value) { return value.value_or(AnsiString()); }
