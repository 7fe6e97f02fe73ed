/*
 * Wide-string path and file helpers: path texts are cut in wide form, and anything that asks the
 * file system goes through Narrow to UTF-8 first. The size functions meet in SumSearch, which
 * walks folders recursively with a set of folder ids shared by the whole walk. Functions taking
 * bytes instead of wide text exist because a name that is no UTF-8 would not survive the
 * conversion.
 */
#include "app/foundation/FileUtilsW.h"

#include <set>

#include "platform/fs/DiskSpace.h"
#include "platform/fs/FileTree.h"
#include "platform/fs/FindFiles.h"
#include "platform/fs/NumberedName.h"
#include "platform/text/Encoding.h"
#include "platform/text/PathText.h"
#include "platform/vcl/PathUtils.h"

namespace {

std::string Narrow(const std::wstring& path) { return platform::WideToUtf8(path); }

std::vector<std::string> NarrowAll(const std::vector<std::wstring>& paths) {
    std::vector<std::string> narrow;
    narrow.reserve(paths.size());
    for (const std::wstring& path : paths) narrow.push_back(Narrow(path));
    return narrow;
}

// Sums what a search finds; a folder entry adds its own content once. The names' bytes are kept:
// one that is no UTF-8 is found again by them.
std::uint64_t SumSearch(const std::string& pattern, const std::string& baseFolder,
                        std::set<platform::FileId>& visited) {
    // Found entries carry a bare name, so baseFolder, ending in "/", is needed to build the path
    // of the next level.
    std::uint64_t total = 0;
    for (const platform::FoundFile& entry : platform::FindFiles(pattern)) {
        if (!entry.IsDirectory) {
            total += entry.Size;
        } else if (entry.Name != "." && entry.Name != ".." && visited.insert(entry.Id).second) {
            // Reached once per folder: the id went into the set before the descent, so a link to a
            // folder already entered fails the insert and is skipped. Files are not tracked, so a
            // file with two hard links in the tree counts twice.
            const std::string folder = platform::WithTrailingSlash(baseFolder + entry.Name);
            total += SumSearch(folder + "*.*", folder, visited);
        }
    }
    return total;
}

}  // namespace

std::wstring ExtractFilePathW(const std::wstring& path) { return platform::PathFolder(path); }

std::wstring ExtractFileNameW(const std::wstring& path) { return platform::PathName(path); }

std::wstring ExtractFileBaseNameW(const std::wstring& path) { return platform::PathBaseName(path); }

std::wstring ExtractFileExtW(const std::wstring& path) { return platform::PathExtension(path); }

std::wstring ChangeFileExtW(const std::wstring& path, const std::wstring& extension) {
    // Only the last extension goes: "/m/a.tar.gz" with ".mp3" gives "/m/a.tar.mp3".
    return ExtractFilePathW(path) + ExtractFileBaseNameW(path) + extension;
}

std::wstring IncludeTrailingBackslashW(const std::wstring& path) { return platform::WithTrailingSlash(path); }

std::wstring ExcludeTrailingBackslashW(const std::wstring& path) { return platform::WithoutTrailingSlash(path); }

bool DirectoryExistsW(const std::wstring& path) { return DirectoryExists(AnsiString(Narrow(path))); }

bool FileExistsW(const std::wstring& path) { return platform::AnyFileMatches(Narrow(path)); }

bool CreateNewFolderW(const std::wstring& parentFolder) { return CreateNewFolder(Narrow(parentFolder)); }

bool CreateNewFolder(const std::string& parentFolder) {
    const std::string base = platform::WithTrailingSlash(parentFolder) + "新しいフォルダ";
    // n = 0 stands for the plain name, so 10000 names are tried before giving up.
    for (int n = 0; n <= 9999; ++n) {
        const std::string candidate = n == 0 ? base : base + "(" + std::to_string(n) + ")";
        // The first free name settles the result: if creating it fails, for instance for lack of
        // rights, no further number is tried. A file of that name also counts as taken.
        if (!platform::AnyFileMatches(candidate)) return platform::CreateFolder(candidate);
    }
    return false;
}

bool ForceDirectoriesW(const std::wstring& folder) {
    // A relative path is refused because it would be created below whatever the working directory
    // is.
    return !folder.empty() && folder[0] == L'/' && platform::MakeFolders(Narrow(folder));
}

std::uint64_t GetTotalFileSizeW(const std::wstring& path) { return GetTotalFileSize(Narrow(path)); }

std::uint64_t GetTotalFileSize(const std::string& path) {
    std::set<platform::FileId> visited;
    if (DirectoryExists(AnsiString(path))) {
        // The start folder is entered too, so that a link inside pointing back to it is not summed
        // a second time. Without an id the walk still runs.
        if (const auto id = platform::FileIdOf(path)) visited.insert(*id);
        const std::string folder = platform::WithTrailingSlash(path);
        return SumSearch(folder + "*.*", folder, visited);
    }
    // A file or pattern is searched for in its own folder. Folders that match add their content:
    // "/m/a*" includes everything below "/m/ab".
    return SumSearch(path, platform::PathFolder(path), visited);
}

std::uint64_t SumFileSizesW(const std::vector<std::wstring>& paths) {
    std::uint64_t total = 0;
    // Each path starts with a fresh set of visited folders, so overlapping paths count double:
    // "/m" together with "/m/a" adds the content of "a" twice.
    for (const std::wstring& path : paths) total += GetTotalFileSizeW(path);
    return total;
}

std::uint64_t GetDiskFreeBytesW(const std::wstring& folder) {
    // A full disk and a failed query both give 0; callers cannot tell them apart.
    return platform::FreeBytesForCaller(Narrow(folder)).value_or(0);
}

int ShellFileOperationW(QWidget*, const std::vector<std::wstring>& sources, const std::wstring& destination,
                        unsigned operation, unsigned flags) {
    // An empty list counts as success, and the shell operation is not called.
    if (sources.empty()) return 0;
    return platform::ShellFileOperation(operation, NarrowAll(sources), Narrow(destination), flags);
}

int ShellFileOperationW(QWidget*, const std::wstring& source, const std::wstring& destination, unsigned operation,
                        unsigned flags) {
    return platform::ShellFileOperation(operation, {Narrow(source)}, Narrow(destination), flags);
}

bool ShellRenameFileW(const std::wstring& oldPath, const std::wstring& newPath, unsigned flags) {
    return ShellFileOperationW(nullptr, oldPath, newPath, FO_RENAME, flags) == 0;
}

bool ShellDeleteFilesW(const std::vector<std::wstring>& paths, unsigned flags) {
    // Calls the platform directly, so the shortcut for empty lists in ShellFileOperationW does not
    // apply here.
    return platform::ShellFileOperation(FO_DELETE, NarrowAll(paths), std::string(), flags) == 0;
}

bool ShellDeleteFileW(const std::wstring& path, unsigned flags) {
    return ShellDeleteFilesW(std::vector<std::wstring>{path}, flags);
}

std::wstring MakeUniqueFileNameW(const std::wstring& path) {
    // FileExistsW does not find a path holding NUL, so without this test it would be returned as
    // free.
    if (platform::HoldsNul(path)) return std::wstring();
    // Folders count as taken here, unlike in MakeUniqueFileNameA. The name is not reserved:
    // something else can take it before the caller creates the file.
    if (!FileExistsW(path)) return path;
    return platform::FirstFreeNumberedName(ExtractFilePathW(path), ExtractFileBaseNameW(path), ExtractFileExtW(path),
                                           [](const std::wstring& candidate) { return FileExistsW(candidate); });
}
