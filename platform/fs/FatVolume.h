#pragma once

#include <string>

namespace platform {

// Whether the folder lies on a FAT or exFAT file system, as memory cards are formatted; false
// when the file system cannot be asked.
bool IsOnFatFileSystem(const std::string& folder);

}  // namespace platform
