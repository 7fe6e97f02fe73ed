#pragma once

#include <string>

class QImage;

// Pictures drawn again compared with the ones kept. Qt's rasteriser blends anti-aliased edges,
// gradients and text through the SIMD paths of the CPU it runs on, so a picture drawn on another
// machine may differ by a level here and there; a changed colour, shape or text differs by more, or
// in more pixels. Pixels are compared premultiplied, as they show: a faint pixel's colour carries
// little.
struct PictureTolerance {
    int levels = 3;       // what any channel of a pixel may differ by
    int strayPixels = 4;  // how many pixels may differ by more
};

// "" when the pictures are alike within the tolerance; otherwise what differs (the size, or the
// count of pixels beyond it and the first of them), for a test's message.
std::string PictureDifference(const QImage& drawn, const QImage& kept, PictureTolerance tolerance = {});
