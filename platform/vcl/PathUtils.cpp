/*
 * Forwards path text work to shared helpers and asks the system about files. The direct calls to
 * stat and unlink come after a test for NUL bytes, because c_str() would end at the first one and
 * name a different file.
 */
#include "platform/vcl/PathUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/FileTree.h"
#include "platform/text/PathText.h"
#include "platform/vcl/Exception.h"

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) { return platform::WithTrailingSlash<char>(path); }

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path) { return platform::WithoutTrailingSlash<char>(path); }

AnsiString ExtractFilePath(const AnsiString& path) { return platform::PathFolder<char>(path); }

AnsiString ExtractFileName(const AnsiString& path) { return platform::PathName<char>(path); }

AnsiString ExtractFileExt(const AnsiString& path) { return platform::PathExtension<char>(path); }

AnsiString ChangeFileExt(const AnsiString& path, const AnsiString& extension) {
    // No dot is inserted, so the extension has to bring its own.
    return AnsiString(platform::PathFolder<char>(path) + platform::PathBaseName<char>(path) + extension);
}

bool FileExists(const AnsiString& path) {
    struct stat st {};
    // Devices and sockets count as files too; a dangling link makes stat fail.
    return !platform::HoldsNul<char>(path) && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const AnsiString& path) { return platform::IsFolder(path); }

bool DeleteFile(const AnsiString& path) { return !platform::HoldsNul<char>(path) && unlink(path.c_str()) == 0; }

bool ForceDirectories(const AnsiString& path, unsigned mode) {
    // Refused before any folder is created.
    if (path.empty() || path[0] != '/') throw EInOutError("Unable to create directory");
    return platform::MakeFolders(path, mode);
}
