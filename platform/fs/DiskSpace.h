#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The bytes of the folder's file system that the calling user may still fill (root's reserve
// left out); nullopt when the file system cannot be asked.
std::optional<std::uint64_t> FreeBytesForCaller(const std::string& folder);

}  // namespace platform
