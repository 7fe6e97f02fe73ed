#pragma once

#include <string>

// The user's default applications, where Windows kept the handler of a type or protocol in the
// registry's classes root.
namespace platform {

// The desktop file of the default application for `mimeType` (a scheme handler is
// "x-scheme-handler/<scheme>"), by the freedesktop.org MIME applications rules: the
// "[Default Applications]" entries of the mimeapps.list files in their order (the configuration
// home, the configuration folders, then the "applications" folder of the data home and of each
// data folder; in each folder the lists of the desktops in $XDG_CURRENT_DESKTOP before the common
// one), and of them the first whose desktop file is installed in the "applications" folder of the
// data home or of a data folder. Empty when there is none.
std::string DefaultApplicationFile(const std::string& mimeType);

}  // namespace platform
