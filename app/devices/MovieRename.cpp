#include "app/devices/MovieRename.h"

#include "app/foundation/FileUtilsW.h"

bool HoldsForbiddenNameCharacter(const std::wstring& name) {
    return name.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos;
}

bool ChangesExtension(const std::wstring& rowPath, const std::wstring& newName) {
    const std::wstring extension = ExtractFileExtW(newName);
    return !extension.empty() && extension != ExtractFileExtW(rowPath);
}

TRowRename PlanRowRename(const std::wstring& rowPath, const std::wstring& thumbnailPath, const std::wstring& newName) {
    const std::wstring name =
        ExtractFileExtW(newName).empty() ? ChangeFileExtW(newName, ExtractFileExtW(rowPath)) : newName;
    TRowRename rename;
    rename.OldPath = ExcludeTrailingBackslashW(rowPath);
    rename.NewPath = ExtractFilePathW(rename.OldPath) + name;
    rename.OldThumbnail = thumbnailPath;
    if (!thumbnailPath.empty()) {
        rename.NewThumbnail = ExtractFilePathW(thumbnailPath) + ChangeFileExtW(name, ExtractFileExtW(thumbnailPath));
    }
    return rename;
}
