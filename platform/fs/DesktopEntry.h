#pragma once

#include <optional>
#include <string>

// Desktop entries (the freedesktop.org desktop entry format) that start one program: what
// a shell link to a program is on Windows.
namespace platform {

struct DesktopEntry {
    std::string name;
    std::string comment;
    // Started as the one argument of Exec, whatever it holds.
    std::string program;
    std::string workingFolder;
};

// The entry's text: "[Desktop Entry]", Type=Application, Name, Comment, Exec and Path. The
// program is quoted for Exec ('"', '`', '$' and '\' escaped inside the quotes, '%' doubled) and
// every value is written with the desktop entry format's string escapes, so no text can split the
// command or add a line to the file.
std::string FormatDesktopEntry(const DesktopEntry& entry);

// The program the entry's Exec starts (its first argument with the quoting undone); nullopt for a
// text without "[Desktop Entry]" and Exec.
std::optional<std::string> DesktopEntryProgram(const std::string& text);

// The value of `key` in the entry's "[Desktop Entry]" group, its string escapes undone; nullopt
// when the group or the key is missing.
std::optional<std::string> DesktopEntryValue(const std::string& text, const std::string& key);

// The entry's Exec command line without its field codes (%u, %U, %f, ... are left out and "%%"
// is "%"), its quoting kept; nullopt for a text without "[Desktop Entry]" and Exec.
std::optional<std::string> DesktopEntryCommand(const std::string& text);

}  // namespace platform
