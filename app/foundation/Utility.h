#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/text/AnsiString.h"
#include "platform/text/Format.h"

// Small helpers shared by the whole program.

// The program's own four-part file version, as the build sets it.
AnsiString GetModuleFileVersion();
// For tests: the version GetModuleFileVersion answers from now on; none restores the build's.
void SetModuleFileVersionForTesting(std::optional<AnsiString> version);

// Writes an "[InternetShortcut]" file, never through a link planted under its name. A URL without
// a scheme (RFC 3986: letters, digits, "+", "-" and "." from a letter on, then ":") gets
// "http://"; an empty path or URL, or a URL holding a line break (it would add lines to the file)
// or a NUL, writes nothing.
bool CreateInternetShortcut(const std::wstring& filePath, const std::wstring& url);

// `value` scaled from 96 DPI to the screen's DPI.
float ScaleForDpi(float value);

// Whether the folder lies on a FAT or exFAT volume, as memory cards are formatted.
bool IsFatVolume(const AnsiString& rootFolder);

template <class... Args>
AnsiString FormatString(const char* format, const Args&... args) {
    return AnsiString(platform::Format(format, args...));
}

// "1234567" -> "1,234,567".
AnsiString InsertThousandsSeparators(AnsiString digits);
// Whole kilobytes, rounded up: "1,205,633 KB".
AnsiString FormatKiloBytes(std::uint64_t bytes);
// The rounded-up kilobytes in whole megabytes, rounded down: "2,048 MB".
AnsiString FormatMegaBytes(std::uint64_t bytes);

bool IsVistaOrLater();

// A niconico live or Lumicast live channel page over http.
bool IsLiveUrl(const std::string& url);
// A niconico live page; the dots of the host match any character.
bool IsNicoliveUrl(const std::string& url);
