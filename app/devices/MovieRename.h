#pragma once

#include <string>

// The names a rename of a movie manager row works with, apart from the window.

// Whether the name holds one of \ / : * ? " < > |, which no name the manager gives may hold.
bool HoldsForbiddenNameCharacter(const std::wstring& name);

// Whether the new name brings an extension other than the one of the row's path (compared with
// case, so "x.MP4" for "x.mp4" is another). A name without extension keeps the row's.
bool ChangesExtension(const std::wstring& rowPath, const std::wstring& newName);

// The renames of a row to a new name: the file or folder, and the movie's ".jpg" beside it. Paths
// are the file system's bytes; the new name goes in as UTF-8.
struct TRowRename {
    // The row's path without its trailing "/".
    std::string OldPath;
    // In the same folder: the new name, with the old extension when it has none.
    std::string NewPath;
    // Empty for a row without thumbnail.
    std::string OldThumbnail;
    // The new name's base name with the thumbnail's extension, beside the movie.
    std::string NewThumbnail;
};
TRowRename PlanRowRename(const std::string& rowPath, const std::string& thumbnailPath, const std::wstring& newName);
