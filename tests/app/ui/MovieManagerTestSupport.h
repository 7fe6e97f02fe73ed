#pragma once

#include <string>
#include <vector>

#include <QColor>

#include "platform/ui/MessageBox.h"
#include "tests/support/ScratchFolder.h"

class TMovieManagerForm;
class TVirtualList;
struct TVirtualNode;

// What the movie manager's tests share.

// The one box of a copy, move, rename or delete that failed.
inline constexpr const char* kFailedText = "ファイルの操作に失敗しました。";
inline constexpr unsigned kErrorBox = platform::MB_ICONERROR | platform::MB_OK;

// The clips the tests copy, made once: a PSP-ready one and one a PSP cannot play.
struct MovieClips {
    ScratchFolder folder;
    std::string baseline = folder / "baseline.mp4";  // AVC Baseline 480x272, 2.4 s
    std::string high = folder / "high.mp4";          // AVC High

    MovieClips();
};
const MovieClips& SharedClips();

// A 160x90 JPEG of one colour at the path (the file system's bytes).
void WriteJpeg(const std::string& path, QColor color = QColor(0, 128, 128));

// Waits until the local pane's folder has been read and listed (the worker's end runs on the main
// thread); RefreshLocalFolder and the wait.
void WaitForLocalFolder(TMovieManagerForm& form);
void ListLocalFolder(TMovieManagerForm& form);
// Waits until the thumbnails of the listings made so far have been read and shown.
void WaitForThumbnails(TMovieManagerForm& form);

// The names of the rows with movie data under `parent` (none: the top level), folders with a "/".
std::vector<std::string> RowNames(TMovieManagerForm& form, TVirtualList* tree, TVirtualNode* parent = nullptr);
// The row of that name under `parent`; none when there is none.
TVirtualNode* RowNamed(TMovieManagerForm& form, TVirtualList* tree, const std::string& name,
                       TVirtualNode* parent = nullptr);
// The row anywhere in the tree whose path is these bytes; none when there is none.
TVirtualNode* RowAt(TMovieManagerForm& form, TVirtualList* tree, const std::string& fileSystemPath);
