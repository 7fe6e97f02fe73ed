#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

// What makes an entry of the file system the same one under two paths: its device and inode.
// Walks that follow links remember the folders they entered by it, so a link back into the tree
// ends the walk instead of looping.
namespace platform {

struct FileId {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;

    friend auto operator<=>(const FileId&, const FileId&) = default;
};

// The identity of what `path` names, links followed; nullopt when nothing is there.
std::optional<FileId> FileIdOf(const std::string& path);

}  // namespace platform
