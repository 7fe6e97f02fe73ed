#pragma once

// The screen's pixels per inch as the program's layout code scales by it. The GUI programs leave
// it at 96: Qt already scales every widget by the screen's device-pixel ratio, and scaling again
// would apply the factor twice. Tests set it.
namespace platform {

int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int pixelsPerInch);

}  // namespace platform
