#pragma once

#include <string>

// Writes at `path` an executable "xdg-open" that fails as the real one does where the desktop
// has no program for the file: its complaint on standard error, exit status 3.
void WriteFailingOpener(const std::string& path);
