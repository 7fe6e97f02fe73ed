/*
 * Compares two pictures pixel by pixel and puts the outcome into words for a test's message.
 * Pictures of different sizes are told apart first, so the loops can use one picture's bounds for
 * both.
 */
#include "tests/support/PictureComparison.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <QImage>

namespace {

int LargestChannelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

std::string PixelText(QRgb pixel) {
    std::ostringstream text;
    text << "(" << qRed(pixel) << ", " << qGreen(pixel) << ", " << qBlue(pixel) << ", " << qAlpha(pixel) << ")";
    return text.str();
}

}  // namespace

std::string PictureDifference(const QImage& drawn, const QImage& kept, PictureTolerance tolerance) {
    if (drawn.size() != kept.size()) {
        std::ostringstream text;
        text << "sizes differ: " << drawn.width() << "x" << drawn.height() << " against " << kept.width() << "x"
             << kept.height();
        return text.str();
    }
    // One format for both: each pixel is then 32 bits, which is what lets the scan lines be read
    // as QRgb, and the channels compared are the premultiplied ones.
    const QImage a = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = kept.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int beyond = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // With levels 3, a channel that is off by 3 passes and one off by 4 counts the pixel.
            if (LargestChannelDifference(lineA[x], lineB[x]) <= tolerance.levels) continue;
            if (beyond++ == 0) {
                first = "at " + std::to_string(x) + "," + std::to_string(y) + " " + PixelText(lineA[x]) + " against " +
                        PixelText(lineB[x]);
            }
        }
    }
    // With strayPixels 4, four such pixels still pass and a fifth makes the whole comparison fail.
    if (beyond <= tolerance.strayPixels) return {};
    return std::to_string(beyond) + " pixels differ by more than " + std::to_string(tolerance.levels) +
           " levels, first " + first;
}
