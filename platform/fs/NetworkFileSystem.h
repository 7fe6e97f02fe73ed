#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// The kind of network file system the folder lies on ("NFS", "SMB/CIFS", ...), as the kernel
// names its type; "" for a local one, or when the file system cannot be asked. Locks and shared
// memory of such a file system do not reach the programs of another host.
std::string NetworkFileSystemOf(const std::string& folder);

// For tests: NetworkFileSystemOf answers `kind` for every folder; "" restores the file system.
// Callable while other threads ask.
void SetNetworkFileSystemForTesting(std::string kind);

// Where NetworkFileSystemOf learns the type of a folder's file system (statfs's f_type); none when
// the file system cannot be asked.
using FileSystemTypeSource = std::function<std::optional<long>(const std::string& folder)>;
// For tests: NetworkFileSystemOf asks `source` in place of statfs; an empty source restores
// statfs. Callable while other threads ask.
void SetFileSystemTypeSourceForTesting(FileSystemTypeSource source);

}  // namespace platform
