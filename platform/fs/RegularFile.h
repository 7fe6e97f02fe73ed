#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The reading of files that the user's folders hold, which may be anything a name can stand for:
// a FIFO, whose open waits for a writer for ever, or a link to a device such as /dev/zero, which
// never ends. Only regular files (links followed) are read.
namespace platform {

// Opens the file for reading when it is a regular file: the open never waits (O_NONBLOCK, taken
// off again once open), and the type is looked at on the open file, so that no other file can take
// its name meanwhile. -1 with errno set otherwise: EISDIR for a folder, EINVAL for anything else
// that is no regular file.
int OpenRegularFileForReading(const std::string& path);

// The whole content of the regular file at `path` when it holds at most `maxSize` bytes; nullopt
// with errno set otherwise (EFBIG for a larger file).
std::optional<std::string> ReadRegularFileContent(const std::string& path, std::size_t maxSize);

}  // namespace platform
