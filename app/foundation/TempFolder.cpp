/*
 * Supplies the program's temporary folder and numbered folders and files inside it. Both creators
 * get the folder first and then count up from 0, letting the creation itself claim a name, because
 * a separate check beforehand would leave a gap for another thread. An empty text reports failure
 * to the caller throughout.
 */
#include "app/foundation/TempFolder.h"

#include <cerrno>

#include "app/foundation/FileUtilsA.h"
#include "app/foundation/Utility.h"
#include "platform/fs/File.h"
#include "platform/fs/FileTree.h"
#include "platform/fs/PrivateFolder.h"
#include "platform/vcl/PathUtils.h"

AnsiString GetAppTempFolder() {
    const auto parent = platform::UserTempParent();
    if (!parent) return AnsiString();
    const std::string folder = *parent + "/" + AppTempFolderGuid;
    return platform::EnsurePrivateFolder(folder) ? AnsiString(folder + "/") : AnsiString();
}

AnsiString CreateTempWorkFolder() {
    const AnsiString base = GetAppTempFolder();
    if (base.empty()) return AnsiString();
    for (int n = 0;; ++n) {
        const AnsiString name = FormatString("%sTEMP%04d", IncludeTrailingPathDelimiter(base), n);
        if (platform::CreateFolder(name)) return IncludeTrailingPathDelimiter(name);
        // Only a folder already holding the name leads to the next number. Any other error would
        // meet every number alike and keep the loop running forever. errno is tested first, before
        // DirectoryExists can change it.
        if (errno != EEXIST || !DirectoryExists(name)) return AnsiString();
    }
}

AnsiString CreateTempFile(const AnsiString& prefix, const AnsiString& extension) {
    const AnsiString folder = GetAppTempFolder();
    if (folder.empty()) return AnsiString();
    const AnsiString stem = prefix.empty() ? AnsiString("temp") : prefix;
    for (int n = 0;; ++n) {
        // Four digits are a minimum: an empty prefix, number 7 and ".txt" give "temp0007.txt", and
        // 9999 is followed by 10000.
        const AnsiString name = FormatString("%s%s%04d%s", folder, stem, n, extension);
        const platform::File file = platform::File::Open(name, platform::kReadAccess | platform::kWriteAccess,
                                                         platform::kShareNone, platform::FileDisposition::CreateNew);
        if (file.IsOpen()) return name;
        if (errno != EEXIST || DirectoryExists(name)) return AnsiString();
    }
}

bool DeleteAppTempFolder() {
    // Only inside the user's own private parent, and without making one.
    const auto parent = platform::ExistingUserTempParent();
    if (!parent) return true;
    const AnsiString folder(*parent + "/" + AppTempFolderGuid);
    // A folder that does not exist counts as deleted.
    return !DirectoryExists(folder) || DeleteFolder(folder);
}
