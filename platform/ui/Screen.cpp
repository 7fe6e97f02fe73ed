/*
 * Keeps one process-wide density value, atomic so that threads can read it during a change.
 */
#include "platform/ui/Screen.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<int> pixelsPerInch{96};
}

int ScreenPixelsPerInch() { return pixelsPerInch; }

void SetScreenPixelsPerInch(int value) { pixelsPerInch = value; }

}  // namespace platform
