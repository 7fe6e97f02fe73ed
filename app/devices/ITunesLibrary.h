#pragma once

#include <string>

#include "platform/text/AnsiString.h"

// Adds one converted media file to the media library: the user's music folder
// (platform::MusicFolder), made when missing, where the file is copied under its own name, or
// "name(1).ext" and so on when the name is taken; nothing there is replaced. On failure `message`
// is replaced by what failed and the system's reason (lines ending in "\n") and the answer is
// false; on success `message` is left as it was.
bool AddToITunesLibrary(const std::wstring& path, AnsiString& message);
