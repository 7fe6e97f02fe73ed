#pragma once

#include <optional>
#include <string>

namespace platform {

// The whole content of the file at `path` (also of files whose size the system does not know,
// such as those of /proc); nullopt with errno set when it cannot be opened or read.
std::optional<std::string> ReadFileContent(const std::string& path);

// The content of an open file from its current offset to its end; nullopt with errno set when it
// cannot be read. The descriptor stays open.
std::optional<std::string> ReadFileContent(int fd);

}  // namespace platform
