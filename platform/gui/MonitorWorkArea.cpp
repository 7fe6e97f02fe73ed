/*
 * Picks a screen in two passes: the largest overlap wins, and only when no screen overlaps does
 * the smallest distance decide. Both comparisons are strict, so among equals the first in the list
 * wins. The one-argument overload collects the running program's screens and hands them to the
 * other, which works on plain rectangles alone.
 */
#include "platform/gui/MonitorWorkArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdint>
#include <limits>

namespace platform {
namespace {

// Widened before the multiplication, which could overflow an int.
std::int64_t Area(const QRect& rect) { return rect.isEmpty() ? 0 : std::int64_t(rect.width()) * rect.height(); }

// The distance between two rectangles along both axes, squared; 0 when they touch or overlap.
std::int64_t DistanceSquared(const QRect& a, const QRect& b) {
    // Ends are inclusive: 0..99 against 150..199 gives 150 - 99 = 51.
    const auto gap = [](int startA, int endA, int startB, int endB) -> std::int64_t {
        if (endA < startB) return std::int64_t(startB) - endA;
        if (endB < startA) return std::int64_t(startA) - endB;
        return 0;
    };
    const std::int64_t dx = gap(a.left(), a.right(), b.left(), b.right());
    const std::int64_t dy = gap(a.top(), a.bottom(), b.top(), b.bottom());
    return dx * dx + dy * dy;
}

}  // namespace

QRect WorkAreaFor(const QRect& rect, const std::vector<ScreenArea>& screens) {
    const ScreenArea* best = nullptr;
    // Starting at 0 keeps a screen without overlap from being chosen, so best stays null for the
    // distance pass.
    std::int64_t bestOverlap = 0;
    for (const ScreenArea& screen : screens) {
        const std::int64_t overlap = Area(rect.intersected(screen.geometry));
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &screen;
        }
    }
    if (!best) {
        std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
        for (const ScreenArea& screen : screens) {
            const std::int64_t distance = DistanceSquared(rect, screen.geometry);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = &screen;
            }
        }
    }
    return best ? best->workArea : QRect();
}

QRect WorkAreaFor(const QRect& rect) {
    std::vector<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back({screen->geometry(), screen->availableGeometry()});
    return WorkAreaFor(rect, screens);
}

}  // namespace platform
