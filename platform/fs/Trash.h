#pragma once

#include <string>

// The user's trash, as freedesktop.org lays the trash out: an entry on the file system of
// the home trash ($XDG_DATA_HOME/Trash) goes there; an entry on another mount goes to that
// mount's "$topdir/.Trash/$uid" (when an administrator prepared ".Trash" with the sticky bit)
// or "$topdir/.Trash-$uid". Trashing is always a rename on one file system: a video on a memory
// card is never copied into the home folder.
namespace platform {

// Moves the entry (a link itself, never its target) into the trash and records where it came
// from. 0, or an errno value with nothing moved.
int MoveToTrash(const std::string& path);

}  // namespace platform
