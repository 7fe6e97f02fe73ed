#pragma once

#include <vector>

#include "platform/text/AnsiString.h"

// The drives the movie manager offers as a PSP or memory stick: of the drives (platform/fs/
// MountPoints.h, sorted by mount point) those but "/" whose disk holds removable media and whose
// mount table names a FAT file system ("vfat", "msdos" or "exfat"); each as its mount point with a
// trailing "/".
std::vector<AnsiString> GetRemovableFatDrives();
