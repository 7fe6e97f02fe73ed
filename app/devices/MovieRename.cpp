/*
 * Checks a typed name and works out the old and new paths of a rename as text only; nothing on
 * disk is touched.
 */
#include "app/devices/MovieRename.h"

#include "app/devices/MovieFolder.h"
#include "app/foundation/FileUtilsW.h"
#include "platform/text/Encoding.h"
#include "platform/text/PathText.h"

bool HoldsForbiddenNameCharacter(const std::wstring& name) {
    return name.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos;
}

bool ChangesExtension(const std::wstring& rowPath, const std::wstring& newName) {
    const std::wstring extension = ExtractFileExtW(newName);
    return !extension.empty() && extension != ExtractFileExtW(rowPath);
}

TRowRename PlanRowRename(const std::string& rowPath, const std::string& thumbnailPath, const std::wstring& newName) {
    TRowRename rename;
    // Without this, a folder's own path would count as its parent in PathFolder below.
    rename.OldPath = platform::WithoutTrailingSlash(rowPath);
    const std::string typed = platform::WideToUtf8(newName);
    // From the row's path: a folder's ends in "/", so a dot in its name gives no extension.
    const std::string name = platform::PathExtension(typed).empty() ? typed + platform::PathExtension(rowPath) : typed;
    // For "/m/a.mp4", typing "b" gives "/m/b.mp4"; for the folder "/m/x.y/" it gives "/m/b".
    rename.NewPath = platform::PathFolder(rename.OldPath) + name;
    rename.OldThumbnail = thumbnailPath;
    if (!thumbnailPath.empty()) {
        // Built from the new path, so the picture keeps matching the movie's base name.
        rename.NewThumbnail = CompanionPath(rename.NewPath, platform::PathExtension(thumbnailPath));
    }
    return rename;
}
