#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The bytes of the folder's file system that the calling user may still fill (root's reserve
// left out); nullopt when the file system cannot be asked.
std::optional<std::uint64_t> FreeBytesForCaller(const std::string& folder);

// The mount point of the file system that holds the path (which must exist): the highest folder
// above it on the same device, links resolved; "/" when nothing else; empty when it cannot be
// asked. What the user knows as the drive of a folder.
std::string MountPointOf(const std::string& path);

}  // namespace platform
