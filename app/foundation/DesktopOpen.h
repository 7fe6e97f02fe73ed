#pragma once

#include <string>

// Hands a file or folder to the program the desktop associates with it (xdg-open, looked for in
// PATH only) and returns at once. The path is one argument: whatever it holds, it cannot become
// an option or a second file. When the desktop has no program for it (xdg-open is missing, or
// ends with a failure, which it tells only on its standard error), a box says
// "開くプログラムが見つかりません。\n'<path>'", shown on the main thread once xdg-open has ended.
// Main thread only.
void OpenWithDesktop(const std::string& path);
