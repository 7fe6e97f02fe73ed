#pragma once

#include <cstdint>
#include <string>

// What the movie manager's rows show of a movie, apart from the window.

// "<h>時間" when h > 0, "<m>分" when m > 0, then always "<s>秒"; the hours are not limited to a
// day: 3601 gives "1時間1秒", 7200 "2時間0秒", 45 "45秒".
std::wstring PlayingTimeText(std::uint64_t seconds);

struct TThumbnailRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TThumbnailRect&) const = default;
};

// Where a thumbnail of `pictureWidth` × `pictureHeight` is drawn in the first cell of a row at
// tree level `level` (0 at the top): the cell from (level + 1) × indent on and 2 pixels inside at
// top and bottom; the picture keeps its aspect ratio and is only ever shrunk, first to the cell's
// width, then to its height; it sits at the cell's left, centred vertically. Empty (zero size)
// when nothing of it would show.
TThumbnailRect ThumbnailRect(const TThumbnailRect& cell, unsigned level, int indent, int pictureWidth,
                             int pictureHeight);
