#pragma once

#include <optional>
#include <string>

// Per-user folders that other users must not be able to prepare or read.
namespace platform {

// Creates `path` with mode 0700 when it is missing. Answers true only when it then is a real
// folder (not a link) owned by this user that no one else can enter; a folder someone else
// prepared is refused, never reused.
bool EnsurePrivateFolder(const std::string& path);

// "${TMPDIR:-/tmp}/orbitClip3-<uid>", created and checked; nullopt when it cannot be had.
std::optional<std::string> UserTempParent();
// The same path, neither created nor checked.
std::string UserTempParentPath();

// "$XDG_RUNTIME_DIR/orbitClip3", or the user's temp parent without a runtime folder; created and
// checked. Lives as long as the user's session: the home of the named mutexes.
std::optional<std::string> UserRuntimeFolder();

}  // namespace platform
