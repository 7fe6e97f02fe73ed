#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// The bytes of the folder's file system that the calling user may still fill (root's reserve
// left out); nullopt when the file system cannot be asked.
std::optional<std::uint64_t> FreeBytesForCaller(const std::string& folder);

// Where FreeBytesForCaller's answers come from.
using FreeBytesSource = std::function<std::optional<std::uint64_t>(const std::string& folder)>;
// For tests: FreeBytesForCaller answers what `source` says for a folder, nullopt being "cannot be
// asked", in place of the file system; an empty source restores the file system. Callable while
// workers ask.
void SetFreeBytesSourceForTesting(FreeBytesSource source);

// The mount point of the file system that holds the path (which must exist): the highest folder
// above it on the same device, links resolved; "/" when nothing else; empty when it cannot be
// asked. What the user knows as the drive of a folder.
std::string MountPointOf(const std::string& path);

}  // namespace platform
