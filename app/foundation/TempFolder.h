#pragma once

#include "platform/text/AnsiString.h"

// The program's temporary folder: AppTempFolderGuid inside the user's private temp parent
// "${TMPDIR:-/tmp}/orbitClip3-<uid>" (mode 0700, its owner and mode checked: one prepared by
// someone else is never used; platform/fs/PrivateFolder.h names the fallback). Work folders and temporary files inside it are created
// atomically, so two threads asking at once never get the same name.

inline constexpr char AppTempFolderGuid[] = "{DE7B6E47-9FC8-487F-A094-E3312DCD0869}";

// The folder with a trailing "/", created when missing; empty when it cannot be had.
AnsiString GetAppTempFolder();

// A new empty folder "TEMPnnnn/" (at least four digits, from 0) in the temporary folder, past
// the numbers whose folders exist; empty on failure, also when a plain file holds the next name.
AnsiString CreateTempWorkFolder();

// The path of a new empty file prefix + nnnn + extension (the prefix "temp" when empty), past the
// numbers whose files exist; empty on failure, also when a folder holds the next name.
AnsiString CreateTempFile(const AnsiString& prefix, const AnsiString& extension);

// Deletes the temporary folder with everything in it, never following links, and creates
// nothing. true when it is gone or was never there.
bool DeleteAppTempFolder();
