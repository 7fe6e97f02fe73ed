#pragma once

#include <string>

// Single folders, as the path helpers build whole paths out of them.
namespace platform {

// Whether `path` names a folder (a link to one counts).
bool IsFolder(const std::string& path);

// Makes one folder with the default permissions; true when it was made or the name already
// existed (as a folder or not), false on any other failure.
bool MakeFolder(const std::string& path);

}  // namespace platform
