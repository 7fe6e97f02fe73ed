#pragma once

#include <string>

// Makes the folder `path` (its bytes, as the file system names it) with every missing parent. Only absolute paths are made: a relative
// name answers true when it already is a folder, false otherwise. False when a piece cannot be
// made or the path then is no folder (a file of that name); the folders made on the way stay.
bool CreateDirectoryRecursive(const std::string& path);
