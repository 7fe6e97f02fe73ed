/*
 * Works out the text and the picture position for a movie row by plain arithmetic, with no window
 * or shared state.
 */
#include "app/devices/MovieCells.h"

std::wstring PlayingTimeText(std::uint64_t seconds) {
    const std::uint64_t hours = seconds / 3600;
    // For 7384 seconds this is 123 % 60 = 3, giving "2時間3分4秒".
    const std::uint64_t minutes = seconds / 60 % 60;
    std::wstring text;
    if (hours > 0) text += std::to_wstring(hours) + L"時間";
    if (minutes > 0) text += std::to_wstring(minutes) + L"分";
    return text + std::to_wstring(seconds % 60) + L"秒";
}

TThumbnailRect ThumbnailRect(const TThumbnailRect& cell, unsigned level, int indent, int pictureWidth,
                             int pictureHeight) {
    const int inset = static_cast<int>(level + 1) * indent;
    const int roomWidth = cell.Width - inset;
    const int roomHeight = cell.Height - 4;
    // Also keeps the divisions below from dividing by zero.
    if (roomWidth <= 0 || roomHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return {};
    double width = pictureWidth, height = pictureHeight;
    if (width > roomWidth) {
        // The height must be scaled before the width is overwritten. In a room of 80 × 50, a
        // picture of 160 × 120 becomes 80 × 60 here, then about 66 × 50 below.
        height = height * roomWidth / width;
        width = roomWidth;
    }
    if (height > roomHeight) {
        width = width * roomHeight / height;
        height = roomHeight;
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    return {cell.Left + inset, cell.Top + 2 + (roomHeight - h) / 2, w, h};
}
